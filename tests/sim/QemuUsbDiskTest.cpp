// The emulator's USB disk: the monitor's JSON lines, the FAT images made for
// each disk fault, and bmcsim's conversation with a scripted monitor on a
// Unix socket through plug, read-back, flash and unplug.
#include "FatImageTools.h"
#include "ModelHarness.h"
#include "QmpJson.h"
#include "TQemuUsbDisk.h"
#include "TQmpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(QmpJson, FindsTopLevelMembersPastNestedValuesAndStrings)
{
    struct TCase {
        const char* object;
        const char* key;
        bool found;
        const char* value;
    };
    // The cases aim at what a plain text search gets wrong: the same key inside a nested object
    // placed before the real one, braces and an escaped quote inside a string, an array that
    // merely contains the word, and a line cut off before its value. A value comes back as raw
    // JSON, so a string keeps its quotes.
    const TCase cases[] = {
        {R"({"return": {}})", "return", true, "{}"},
        {R"({"timestamp": {"seconds": 1, "event": "inner"}, "event": "DEVICE_DELETED", "data": {"device": "d1"}})",
         "event", true, R"("DEVICE_DELETED")"},
        {R"({"timestamp": {"seconds": 1, "event": "inner"}, "data": {}})", "event", false, ""},
        {R"({"a": "a } with \" and {", "b": [1, {"c": 2}], "c": 3})", "c", true, "3"},
        {R"({"a": "x", "b": [1, {"c": 2}]})", "b", true, R"([1, {"c": 2}])"},
        {R"(["return"])", "return", false, ""},
        {R"({"error": {"class": "GenericError", "desc": "no bus"}})", "error", true,
         R"({"class": "GenericError", "desc": "no bus"})"},
        {R"({"return": )", "return", false, ""},
    };
    for (const TCase& c : cases) {
        std::string value;
        EXPECT_EQ(qmpjson::FindMember(c.object, c.key, value), c.found) << c.object;
        // The value is checked only for keys that exist; what a failed search leaves in it is not
        // part of the contract tested here.
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.object;
        }
    }
}

TEST(QmpJson, QuotesAndUnquotesTexts)
{
    const std::string awkward = "/tmp/a \"b\"\\c\n\x01";
    EXPECT_EQ(qmpjson::Quoted(awkward), R"("/tmp/a \"b\"\\c\u000a\u0001")");
    std::string back;
    ASSERT_TRUE(qmpjson::StringValue(qmpjson::Quoted(awkward), back));
    EXPECT_EQ(back, awkward);
    EXPECT_FALSE(qmpjson::StringValue("42", back));
    // The last quote is escaped and so belongs to the text, which leaves the string without an
    // end.
    EXPECT_FALSE(qmpjson::StringValue(R"("ends in a backslash\")", back));
}

// A monitor on a Unix socket that greets, records every command line and
// answers as its script says; the default answer is an empty return, and
// device_del is followed by the event that the device is gone.
class TScriptedMonitor {
public:
    // connection counts accepted connections from 0, so a test can tell whether two commands came
    // over the same one. line is the whole JSON line, from which tests dig out arguments.
    struct TCommand {
        int connection;
        std::string name;
        std::string line;
    };
    // Lines to send for a command (none: stay silent).
    using TScript = std::function<std::vector<std::string>(const std::string& name, const std::string& line)>;

    explicit TScriptedMonitor(TScript customScript = nullptr) : script(std::move(customScript))
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X's. A folder of its own for each monitor keeps socket paths apart.
        char pattern[] = "/tmp/qmp-test-XXXXXX";
        folder = ::mkdtemp(pattern);
        path = folder + "/qmp.sock";
        listenFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated. sun_path
        // is short, about a hundred bytes on Linux, which is one reason for a brief path under
        // /tmp.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listenFd, 4), 0);
        // Started last, when the socket is already listening and the other members are built. A
        // client may connect as soon as the constructor returns, even before the thread gets to
        // accept.
        worker = std::thread([this] { Serve(); });
    }

    ~TScriptedMonitor()
    {
        // The thread must have ended before the listening socket is closed, or it could poll a
        // descriptor number that is no longer its own. It notices stop within about 20 ms, unless
        // a script holds it up.
        stop = true;
        worker.join();
        ::close(listenFd);
        fs::remove_all(folder);
    }

    static std::vector<std::string> DefaultAnswer(const std::string& name, const std::string& line)
    {
        std::vector<std::string> lines{R"({"return": {}})"};
        std::string arguments, id;
        // id is taken as raw JSON, quotes included, so it can go into the event text as it is. A
        // device_del without an id gets the empty return alone.
        if (name == "device_del" && qmpjson::FindMember(line, "arguments", arguments) &&
            qmpjson::FindMember(arguments, "id", id))
            lines.push_back(R"({"timestamp": {"seconds": 1, "microseconds": 2}, "event": "DEVICE_DELETED", )"
                            R"("data": {"device": )" +
                            id + R"(, "path": "/machine/peripheral/x"}})");
        return lines;
    }

    std::vector<TCommand> Commands()
    {
        // The list is copied under the lock, so a test can walk through it while the monitor's
        // thread goes on recording.
        std::lock_guard<std::mutex> lock(guard);
        return commands;
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const TCommand& command : Commands()) names.push_back(command.name);
        return names;
    }

    // The arguments member of the first command of that name.
    std::string Arguments(const std::string& name)
    {
        for (const TCommand& command : Commands()) {
            std::string arguments;
            if (command.name == name && qmpjson::FindMember(command.line, "arguments", arguments)) return arguments;
        }
        // An absent command gives an empty text, in which FindMember then finds nothing, so the
        // test fails at its own check.
        return "";
    }

    std::string path;

private:
    void Serve()
    {
        int connection = 0;
        while (!stop) {
            pollfd watched{listenFd, POLLIN, 0};
            if (::poll(&watched, 1, 20) <= 0) continue;
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0) continue;
            // Connections are served one after another on this thread. A second client can
            // connect, but gets no greeting until the first one hangs up.
            Converse(fd, connection++);
            ::close(fd);
        }
    }

    static void Send(int fd, const std::string& line)
    {
        // The send below asks for no SIGPIPE and drops its result: a client that has given up and
        // closed must not end the whole test program.
        const std::string bytes = line + "\r\n";
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void Converse(int fd, int connection)
    {
        // The greeting comes before anything is read, because a QMP client waits for it before
        // sending its first command.
        Send(fd, R"({"QMP": {"version": {"qemu": {"micro": 0, "minor": 2, "major": 7}}, "capabilities": ["oob"]}})");
        std::string received;
        while (!stop) {
            pollfd watched{fd, POLLIN, 0};
            if (::poll(&watched, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count <= 0) return;
            // A stream keeps no message borders: one recv may bring half a line or several. Bytes
            // collect here, the loop below takes out each complete line, and the rest waits for
            // the next recv.
            received.append(buffer, static_cast<size_t>(count));
            for (size_t end; (end = received.find('\n')) != std::string::npos;) {
                const std::string line = received.substr(0, end);
                received.erase(0, end + 1);
                std::string value, name;
                EXPECT_TRUE(qmpjson::FindMember(line, "execute", value) && qmpjson::StringValue(value, name)) << line;
                {
                    // Recorded before the answer goes out, so a client that has its answer can
                    // count on the command being in Commands(). The lock is released before the
                    // script runs.
                    std::lock_guard<std::mutex> lock(guard);
                    commands.push_back({connection, name, line});
                }
                for (const std::string& answer : script ? script(name, line) : DefaultAnswer(name, line))
                    Send(fd, answer);
            }
        }
    }

    TScript script;
    std::string folder;
    int listenFd = -1;
    std::atomic<bool> stop{false};
    std::mutex guard;
    std::vector<TCommand> commands;
    std::thread worker;
};

bool ToolInstalled(const std::string& name)
{
    // mkfs.vfat often lives in an sbin folder that an ordinary user's PATH leaves out, so both are
    // searched last.
    const std::string folders = std::string(std::getenv("PATH") ? std::getenv("PATH") : "") + ":/usr/sbin:/sbin";
    size_t start = 0;
    while (true) {
        const size_t end = folders.find(':', start);
        // For the last folder end is npos, and substr then takes everything up to the end of the
        // text. The check for npos comes after this one, so that folder is searched too.
        if (::access((folders.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper function it
// would leave the helper and the test would carry on. Use it directly in the test body.
#define REQUIRE_FAT_TOOLS()                                                                                            \
    if (!ToolInstalled("mkfs.vfat") || !ToolInstalled("mcopy") || !ToolInstalled("mmd"))                               \
    GTEST_SKIP() << "dosfstools and mtools are needed"

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which the comparisons then report.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t LittleEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    // The caller makes sure that four bytes exist at this place. The top byte is made unsigned
    // before its shift, since 0x80 or more shifted by 24 does not fit an int. The bytes 00 08 00
    // 00 give 2048.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// What a host's partition scan and filesystem probe find in the image.
struct TImageView {
    bool partitionTable = false;
    uint32_t firstSector = 0;
    uint32_t sectors = 0;
    uint64_t fileBytes = 0;
    std::string label;
};

TImageView Inspect(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    TImageView view;
    view.fileBytes = bytes.size();
    if (bytes.size() < 512) return view;
    // A boot sector starts with a jump; a partition table's sector does not.
    view.partitionTable = bytes[510] == 0x55 && bytes[511] == 0xAA && bytes[0] != 0xEB && bytes[0] != 0xE9;
    size_t boot = 0;
    if (view.partitionTable) {
        // The first of the table's 16-byte entries starts at 446; its start sector is at offset 8
        // and its sector count at 12. A start of 2048 puts the filesystem at byte 1048576.
        view.firstSector = LittleEndian32(bytes, 446 + 8);
        view.sectors = LittleEndian32(bytes, 446 + 12);
        boot = static_cast<size_t>(view.firstSector) * 512;
    }
    // 90 bytes reach just past the FAT32 type name, the furthest field read below. A shorter image
    // comes back without a label.
    if (bytes.size() < boot + 90) return view;
    // FAT12/16 keep the label at 43, FAT32 at 71; the type name follows it.
    const bool fat32 = std::string(bytes.begin() + boot + 82, bytes.begin() + boot + 87) == "FAT32";
    const size_t at = boot + (fat32 ? 71 : 43);
    view.label = std::string(bytes.begin() + at, bytes.begin() + at + 11);
    // Labels are padded with spaces to 11 characters. For a blank one find_last_not_of gives npos,
    // and npos + 1 is 0, so the whole text is erased.
    view.label.erase(view.label.find_last_not_of(' ') + 1);
    return view;
}

TQemuUsbOptions OptionsFor(const TScriptedMonitor& monitor, int timeoutMs = 3000)
{
    TQemuUsbOptions options;
    options.monitorPath = monitor.path;
    options.usbBus = "xhci.0";
    options.monitorTimeoutMs = timeoutMs;
    return options;
}

constexpr uint64_t Asked = 1300ull * 1024; // what an update asks for: its smallest disk plus 1 MiB

TEST(QemuUsbDisk, PlugsAFreshImageAndUnplugsItWhenRemoved)
{
    REQUIRE_FAT_TOOLS();
    std::string pluggedImage;
    bool imageThereAtPlug = false;
    // This runs on the monitor's thread and writes the test's local variables. The test reads them
    // only after Request has returned, when the command has been answered. Looking for the file
    // here, before the answer, shows that the image was finished before the emulator was told to
    // open it.
    TScriptedMonitor monitor([&](const std::string& name, const std::string& line) {
        std::string arguments, file, filename;
        if (name == "blockdev-add" && qmpjson::FindMember(line, "arguments", arguments) &&
            qmpjson::FindMember(arguments, "file", file) && qmpjson::FindMember(file, "filename", filename) &&
            qmpjson::StringValue(filename, pluggedImage))
            imageThereAtPlug = fs::exists(pluggedImage);
        return TScriptedMonitor::DefaultAnswer(name, line);
    });
    TDiskFaults faults;
    TQemuUsbDisk disk(OptionsFor(monitor), "zarn_fw.bin", faults);
    std::string error;
    ASSERT_TRUE(disk.Prepare(error)) << error;

    disk.Request(Asked, 0);
    ASSERT_TRUE(disk.Plugged());
    // The order is fixed by QMP: the capabilities exchange opens a session, and a device can only
    // name a drive that blockdev-add has already created.
    EXPECT_EQ(monitor.Names(), (std::vector<std::string>{"qmp_capabilities", "blockdev-add", "device_add"}));
    EXPECT_TRUE(imageThereAtPlug);
    EXPECT_EQ(pluggedImage, disk.ImagePath());
    std::string node, bus, driver, drive;
    ASSERT_TRUE(qmpjson::FindMember(monitor.Arguments("blockdev-add"), "node-name", node));
    ASSERT_TRUE(qmpjson::FindMember(monitor.Arguments("device_add"), "drive", drive));
    ASSERT_TRUE(qmpjson::FindMember(monitor.Arguments("device_add"), "bus", bus));
    ASSERT_TRUE(qmpjson::FindMember(monitor.Arguments("device_add"), "driver", driver));
    // Both are raw JSON with their quotes on, so they can be compared directly: the device has to
    // use the very node that was added.
    EXPECT_EQ(drive, node);
    EXPECT_EQ(bus, "\"xhci.0\"");
    EXPECT_EQ(driver, "\"usb-storage\"");

    disk.Remove();
    const std::vector<TScriptedMonitor::TCommand> commands = monitor.Commands();
    // Three commands from the plug and three from the unplug. Index 3 is the second capabilities
    // exchange, and its connection number 1 shows that unplugging opened a new connection and did
    // not hold one while the disk was in use.
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(commands[3].connection, 1);
    EXPECT_EQ(commands[4].name, "device_del");
    // The node goes after the device, since a block node cannot be deleted while a device still
    // uses it.
    EXPECT_EQ(commands[5].name, "blockdev-del");
    EXPECT_NE(commands[5].line.find(node), std::string::npos);
    EXPECT_FALSE(disk.Plugged());
    EXPECT_FALSE(fs::exists(pluggedImage));
}

TEST(QemuUsbDisk, ImagesFollowTheDiskFaults)
{
    REQUIRE_FAT_TOOLS();
    // 1331200 - 1048576 leaves 282624 bytes, or 276 KiB. The exact case has to match this, and the
    // too small case falls one sector short at 282112.
    const uint64_t smallest = Asked - 1024 * 1024;
    struct TCase {
        const char* name;
        std::function<void(TDiskFaults&)> fault;
        bool partitioned;
        uint64_t filesystemBytes;
        const char* label;
    };
    // The fourth column is the filesystem alone, without the room before the partition. The floppy
    // type has no partition table, so there the file and the filesystem are the same size.
    const TCase cases[] = {
        {"as asked", [](TDiskFaults&) {}, true, Asked, "scrtch"},
        {"exact size", [](TDiskFaults& f) { f.size = TDiskSize::exact; }, true, smallest, "scrtch"},
        {"too small", [](TDiskFaults& f) { f.size = TDiskSize::tooSmall; }, true, smallest - 512, "scrtch"},
        {"another label", [](TDiskFaults& f) { f.label = "OTHERDISK"; }, true, Asked, "OTHERDISK"},
        {"floppy type", [](TDiskFaults& f) { f.floppyType = true; }, false, Asked, "scrtch"},
    };
    for (const TCase& c : cases) {
        TScriptedMonitor monitor;
        TDiskFaults faults;
        c.fault(faults);
        TQemuUsbDisk disk(OptionsFor(monitor), "zarn_fw.bin", faults);
        disk.Request(Asked, 0);
        ASSERT_TRUE(disk.Plugged()) << c.name;
        const TImageView view = Inspect(disk.ImagePath());
        EXPECT_EQ(view.partitionTable, c.partitioned) << c.name;
        if (c.partitioned) {
            EXPECT_EQ(view.firstSector, 2048u) << c.name;
            EXPECT_EQ(view.sectors * 512ull, c.filesystemBytes) << c.name;
            // The partition starts at 1 MiB, so the file is that much larger than the filesystem:
            // 2379776 bytes for the disk as asked.
            EXPECT_EQ(view.fileBytes, 2048 * 512 + c.filesystemBytes) << c.name;
        } else {
            EXPECT_EQ(view.fileBytes, c.filesystemBytes) << c.name;
        }
        EXPECT_EQ(view.label, c.label) << c.name;
    }
}

TEST(QemuUsbDisk, LeftoversWaitOnTheDiskAndAFolderBlocksTheImage)
{
    REQUIRE_FAT_TOOLS();
    TScriptedMonitor monitor;
    TDiskFaults faults;
    faults.leftovers = true;
    faults.copyFails = true;
    TQemuUsbDisk disk(OptionsFor(monitor), "zarn_fw.bin", faults);
    disk.Request(Asked, 0);
    ASSERT_TRUE(disk.Plugged());
    const std::string folder = fs::path(disk.ImagePath()).parent_path();
    // The image is partitioned, so the tools have to be told at which byte the filesystem starts;
    // at 0 they would meet the partition table.
    const uint64_t offset = fatimage::PartitionOffsetBytes;
    std::string error;
    EXPECT_TRUE(fatimage::CopyOut(disk.ImagePath(), offset, "logs/keep.txt", folder + "/kept.txt", error)) << error;
    EXPECT_TRUE(fatimage::CopyOut(disk.ImagePath(), offset, "old_fw.bin", folder + "/old.bin", error)) << error;
    // The image's name is taken, and not by a file: nothing to flash comes back.
    EXPECT_FALSE(fatimage::MakeFolder(disk.ImagePath(), offset, "zarn_fw.bin", error));
    // A folder of that name may well be copied out, so the check is for a regular file and not for
    // mere existence.
    EXPECT_FALSE(fs::is_regular_file(disk.ImageFolder() + "/zarn_fw.bin"));
}

TEST(QemuUsbDisk, ALateDiskIsPluggedAtItsTimeAndNoneThatNeverComes)
{
    REQUIRE_FAT_TOOLS();
    TScriptedMonitor monitor;
    TDiskFaults faults;
    faults.lateMs = 3000;
    TQemuUsbDisk disk(OptionsFor(monitor), "zarn_fw.bin", faults);
    disk.Request(Asked, 1000);
    // Asked for at 1000 and late by 3000, the disk is due at 4000: one millisecond earlier there
    // is no disk, and the monitor has not received a single command.
    disk.Tick(3999);
    EXPECT_FALSE(disk.Plugged());
    EXPECT_TRUE(monitor.Commands().empty());
    disk.Tick(4000);
    EXPECT_TRUE(disk.Plugged());
    disk.Remove();

    TScriptedMonitor quiet;
    TDiskFaults never;
    never.never = true;
    TQemuUsbDisk absent(OptionsFor(quiet), "zarn_fw.bin", never);
    absent.Request(Asked, 0);
    // Ten minutes of virtual time, passed in as a number, so the test does not wait.
    absent.Tick(600000);
    EXPECT_FALSE(absent.Plugged());
    EXPECT_TRUE(quiet.Commands().empty());
}

TEST(QemuUsbDisk, AFailedPlugLeavesNoDiskAndNoNode)
{
    REQUIRE_FAT_TOOLS();
    // The node is accepted and only the device is refused, which leaves a half-finished plug. The
    // names below show blockdev-del taking the node back, so that it does not stay behind in the
    // emulator.
    TScriptedMonitor refusing([](const std::string& name, const std::string& line) {
        if (name == "device_add")
            return std::vector<std::string>{
                R"({"error": {"class": "GenericError", "desc": "Bus 'xhci.0' not found"}})"};
        return TScriptedMonitor::DefaultAnswer(name, line);
    });
    TDiskFaults faults;
    TQemuUsbDisk disk(OptionsFor(refusing), "zarn_fw.bin", faults);
    disk.Request(Asked, 0);
    EXPECT_FALSE(disk.Plugged());
    EXPECT_EQ(refusing.Names(),
              (std::vector<std::string>{"qmp_capabilities", "blockdev-add", "device_add", "blockdev-del"}));
    // Remove after a failed plug must not reach the monitor again, so the count stays at the four
    // commands of the attempt.
    disk.Remove();
    EXPECT_EQ(refusing.Commands().size(), 4u) << "nothing to unplug";

    // A monitor that never answers holds nothing up for longer than the limit.
    TScriptedMonitor silent([](const std::string& name, const std::string& line) {
        // An empty list means silence and not an empty return, so the client sits waiting until
        // its own 200 ms limit ends the plug.
        if (name == "blockdev-add") return std::vector<std::string>{};
        return TScriptedMonitor::DefaultAnswer(name, line);
    });
    TQemuUsbDisk hung(OptionsFor(silent, 200), "zarn_fw.bin", faults);
    hung.Request(Asked, 0);
    EXPECT_FALSE(hung.Plugged());
}

TEST(QemuUsbDisk, TheClientWaitsForTheDeletionEventPastOtherEvents)
{
    TScriptedMonitor monitor([](const std::string& name, const std::string& line) {
        if (name != "device_del") return TScriptedMonitor::DefaultAnswer(name, line);
        // The first event arrives while Execute is still waiting for its return, and it names
        // another device, so neither call may take it for its own. The last one matches on device
        // although path comes first in its data.
        return std::vector<std::string>{
            R"({"timestamp": {"seconds": 1, "microseconds": 0}, "event": "DEVICE_DELETED", "data": {"device": "other"}})",
            R"({"return": {}})",
            R"({"timestamp": {"seconds": 1, "microseconds": 5}, "event": "DEVICE_DELETED", "data": {"path": "/x", "device": "d2"}})"};
    });
    TQmpClient client(2000);
    std::string error;
    ASSERT_TRUE(client.Connect(monitor.path, error)) << error;
    ASSERT_TRUE(client.Execute("device_del", R"({"id": "d2"})", error)) << error;
    EXPECT_TRUE(client.WaitForEvent("DEVICE_DELETED", "device", "d2", error)) << error;
    client.Close(); // a monitor talks with one client at a time
    TQmpClient late(200);
    ASSERT_TRUE(late.Connect(monitor.path, error)) << error;
    // The script answers with the same three lines whatever the id, so Execute succeeds but no
    // event ever names d3. The wait has to run out after 200 ms and say in its error which event
    // it was waiting for.
    ASSERT_TRUE(late.Execute("device_del", R"({"id": "d3"})", error)) << error;
    EXPECT_FALSE(late.WaitForEvent("DEVICE_DELETED", "device", "d3", error));
    EXPECT_NE(error.find("DEVICE_DELETED"), std::string::npos) << error;
}

TEST(QemuUsbDisk, TheModelFlashesTheImageTheGuestLeftOnThePluggedDisk)
{
    REQUIRE_FAT_TOOLS();
    TScriptedMonitor monitor;
    TModelHarness harness;
    auto owned = std::make_unique<TQemuUsbDisk>(OptionsFor(monitor), "zarn_fw.bin", harness.model.Faults().disk);
    // Taken before the move, after which owned is empty. The disk object itself stays where it is,
    // and the reference holds for as long as the model keeps it.
    TQemuUsbDisk& disk = *owned;
    harness.model.UseDisk(std::move(owned));

    const std::vector<uint8_t> image = MakeImage("1.2.0", {"--partition", "size=4096"});
    // The division drops a started KiB, which the extra 100 covers along with the filesystem's own
    // tables. The further 1024 is the 1 MiB that an update asks for on top of its smallest disk.
    const std::vector<uint8_t> sizeKb = BigEndian32Bytes(static_cast<uint32_t>(image.size() / 1024 + 100 + 1024));
    EXPECT_EQ(harness.Code(bmc::CmdPhaseOne, sizeKb), 0);
    // The ready time from QuickSettings has to pass between Phase 1 and Phase 2.
    harness.clock.Advance(2000);
    EXPECT_EQ(harness.Code(bmc::CmdPhaseTwo), 0);
    ASSERT_TRUE(disk.Plugged());

    // What the guest does: the image file written onto the disk.
    const std::string source = fs::path(disk.ImagePath()).parent_path() / "guest-copy.bin";
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete on disk before CopyIn reads it.
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    std::string error;
    ASSERT_TRUE(fatimage::CopyIn(disk.ImagePath(), fatimage::PartitionOffsetBytes, source, "zarn_fw.bin", error))
        << error;
    // The bytes have made the full round here: into the FAT image and out again to a folder on the
    // host.
    EXPECT_EQ(ReadBytes(disk.ImageFolder() + "/zarn_fw.bin"), image);

    EXPECT_EQ(harness.Code(bmc::CmdPhaseThree), 0);
    harness.clock.Advance(10000);
    EXPECT_EQ(harness.Fw(bmc::CmdGetUpdateStatus, {1}).data, std::vector<uint8_t>{100});
    // Still the three commands of the plug: finishing the flash does not take the disk away. The
    // reset below does, over a new connection.
    EXPECT_EQ(monitor.Commands().size(), 3u);
    ASSERT_TRUE(harness.Reset().answered);
    EXPECT_FALSE(disk.Plugged());
    const std::vector<std::string> names = monitor.Names();
    EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()),
              (std::vector<std::string>{"qmp_capabilities", "device_del", "blockdev-del"}));
    harness.clock.Advance(30000);
    // The new version shows only after the full reset time, with 1.2.0 reported as four bytes.
    EXPECT_EQ(harness.Version(), (std::vector<uint8_t>{1, 2, 0, 0}));
}

TEST(QemuUsbDisk, AnEmptyDiskFailsTheFlashThroughTheStatus)
{
    REQUIRE_FAT_TOOLS();
    TScriptedMonitor monitor;
    TModelHarness harness;
    harness.model.UseDisk(
        std::make_unique<TQemuUsbDisk>(OptionsFor(monitor), "zarn_fw.bin", harness.model.Faults().disk));
    EXPECT_EQ(harness.Code(bmc::CmdPhaseOne, BigEndian32Bytes(1200)), 0);
    harness.clock.Advance(2000);
    EXPECT_EQ(harness.Code(bmc::CmdPhaseTwo), 0);
    // Phase 3 is accepted although the disk holds no image. The failure shows only in the status
    // asked for next, without the clock having moved.
    EXPECT_EQ(harness.Code(bmc::CmdPhaseThree), 0);
    EXPECT_EQ(harness.Fw(bmc::CmdGetUpdateStatus, {1}).code, 0x84);
    EXPECT_EQ(harness.Code(bmc::CmdCancelUpdate), 0);
    // Cancelling has to clear away the disk as well, and deleting the node is the last command of
    // an unplug.
    EXPECT_EQ(monitor.Names().back(), "blockdev-del");
}

} // namespace
