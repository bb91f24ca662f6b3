// The simulated BMC's --sysroot disk in virtual time: when it appears and
// goes, what a host's provider reads from it for each disk fault, and how
// the file found on it decides the flash.
#include "ModelHarness.h"
#include "platform/SysfsInstrumentation.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <functional>

using namespace bmc;

namespace {

// Each test builds a TPresenterRun, which ties a simulated BMC to a temporary folder used as its
// sysroot. Commands go in through the harness and its virtual clock is moved by hand; the test
// then inspects the folder, directly or through a TSysfsInstrumentation reading the same path.
// That folder is what the model and the provider share. Phase 1, a wait and Phase 2 must come in
// this order before a disk can be expected, and faults are set before the first command.
class TRefusingSeam : public TMountSeam {
public:
    // Both calls fail, so a disk that the provider lists cannot depend on a mount that succeeded
    // through this seam.
    bool Mount(const std::string&, const std::string&, const std::string&) override { return false; }
    bool Unmount(const std::string&) override { return false; }
};

struct TPresenterRun {
    explicit TPresenterRun(const std::function<void(TDiskFaults&)>& faults = nullptr) : h(Settings(root.Path()))
    {
        // Plain runs and the "as asked" row pass an empty function, and calling one would throw
        // std::bad_function_call.
        if (faults) faults(h.model.Faults().disk);
    }
    static TBmcSettings Settings(const std::string& path)
    {
        TBmcSettings settings = TModelHarness::QuickSettings();
        settings.sysroot = path;
        return settings;
    }
    // Phase 1 in the new form for 3172 KiB (+1024 on the wire), then Phase 2 without data.
    void AskForDisk()
    {
        // The wire value is 4196 KiB. ASSERT_EQ needs a function returning void, so this helper
        // can use it while Disks and Drive, which return values, use EXPECT_EQ.
        ASSERT_EQ(h.Code(CmdPhaseOne, BigEndian32Bytes(3172 + 1024)), 0);
        h.clock.Advance(2000);
        ASSERT_EQ(h.Code(CmdPhaseTwo), 0);
    }
    std::vector<TLogicalDisk> Disks()
    {
        // A new provider for each call reads the folder as it is now, with nothing remembered from
        // an earlier listing.
        TSysfsInstrumentation provider(root.Path(), seam);
        std::vector<TLogicalDisk> disks;
        // Having no disk is still a successful listing: the result is 0 and the vector stays
        // empty.
        EXPECT_EQ(provider.ListLogicalDisks(disks), 0u);
        return disks;
    }
    TDiskDrive Drive(const std::string& deviceId)
    {
        TSysfsInstrumentation provider(root.Path(), seam);
        std::vector<TLogicalDisk> disks;
        std::string partition;
        std::vector<TDiskDrive> drives;
        EXPECT_EQ(provider.ListLogicalDisks(disks), 0u);
        EXPECT_EQ(provider.FindPartition(deviceId, partition), 0u);
        EXPECT_EQ(provider.ListPartitionDrives(partition, drives), 0u);
        // Without a drive the caller gets a default TDiskDrive, so its comparisons fail instead of
        // indexing an empty vector.
        return drives.empty() ? TDiskDrive() : drives[0];
    }
    std::string Mount() const { return root.File("media/bmc-scratchpad"); }

    // Members are built in declaration order: h takes its settings from root.Path(), so root must
    // stay above it. In reverse, h is destroyed while the folder still exists.
    TTemporaryFolder root;
    TRefusingSeam seam;
    TModelHarness h;
};

// 3172 * 1024 = 3248128 bytes. With the extra 1048576 the disk has 4296704 bytes, which is exactly
// the 4196 KiB sent in Phase 1.
const uint64_t Smallest = 3172ull * 1024;

} // namespace

TEST(ScratchpadPresenter, AppearsWhenAskedForAndGoesAtTheReset)
{
    TPresenterRun run;
    ASSERT_EQ(run.h.Code(CmdPhaseOne, BigEndian32Bytes(3172 + 1024)), 0);
    EXPECT_TRUE(run.Disks().empty()) << "not before the image is asked for";
    run.h.clock.Advance(2000);
    ASSERT_EQ(run.h.Code(CmdPhaseTwo), 0);
    ASSERT_TRUE(std::filesystem::is_directory(run.Mount()));
    // The file leaves the folder non-empty, so the reset has to remove content written by a host
    // too.
    WriteTextFile(run.Mount() + "/note.txt", "x");
    EXPECT_EQ(run.Disks().size(), 1u);
    run.h.Reset();
    EXPECT_TRUE(run.Disks().empty());
    EXPECT_FALSE(std::filesystem::exists(run.Mount()));
    // The entry under the device number has to go along with the mount folder, or the sysroot
    // would still describe the disk.
    EXPECT_FALSE(std::filesystem::exists(run.root.File("sys/dev/block/8:81")));
    EXPECT_TRUE(std::filesystem::is_directory(run.root.Path())) << "the root itself stays";
}

TEST(ScratchpadPresenter, IntegratedCommandsAskWithTheVirtualDiskInterfaceOnly)
{
    for (uint8_t interfaceValue : {0, 1}) {
        TPresenterRun run;
        // The last four bytes are 0x00001064 = 4196, the same 3172 + 1024 KiB that AskForDisk
        // sends.
        const TReply init = run.h.Fw(CmdInitRemoteUpdate, {1, 1, 1, 0x00, 0x00, 0x10, 0x64});
        ASSERT_EQ(init.code, 0);
        // The first reply byte identifies the update and must be passed on to both following
        // commands.
        const uint8_t task = init.data[0];
        ASSERT_EQ(run.h.Code(CmdSetRemoteConfig, {1, task, 2, 0, interfaceValue}), 0);
        run.h.clock.Advance(2000);
        ASSERT_EQ(run.h.Code(CmdRetrieveImage, {1, task}), 0);
        // Both interface values are accepted with code 0; the difference shows in the folder
        // alone. The int conversion prints a number where uint8_t would print a character.
        EXPECT_EQ(std::filesystem::exists(run.Mount()), interfaceValue == 0) << int(interfaceValue);
    }
}

TEST(ScratchpadPresenter, WhatAHostReadsForEachDiskFault)
{
    struct TCase {
        const char* name;
        std::function<void(TDiskFaults&)> faults;
        size_t disks;
        std::string label;
        uint64_t size;
        std::string interfaceType;
        std::string pnpStart;
    };
    const TCase cases[] = {
        {"as asked", nullptr, 1, "scrtch", Smallest + 1048576, "USB", "USBSTOR\\DISK&VEN_Velmora&PROD_Virtual_Disk"},
        {"exact size", [](TDiskFaults& f) { f.size = TDiskSize::exact; }, 1, "scrtch", Smallest, "USB",
         "USBSTOR\\DISK"},
        {"too small", [](TDiskFaults& f) { f.size = TDiskSize::tooSmall; }, 1, "scrtch", Smallest - 512, "USB",
         "USBSTOR\\DISK"},
        {"another label", [](TDiskFaults& f) { f.label = "other disk"; }, 1, "other disk", Smallest + 1048576, "USB",
         "USBSTOR\\DISK"},
        {"not on USB", [](TDiskFaults& f) { f.notOnUsb = true; }, 1, "scrtch", Smallest + 1048576, "IDE", "IDE\\"},
        {"floppy type", [](TDiskFaults& f) { f.floppyType = true; }, 1, "scrtch", Smallest + 1048576, "USB",
         "USBSTOR\\SFLOPPY"},
        {"two disks", [](TDiskFaults& f) { f.secondDisk = true; }, 2, "scrtch", Smallest + 1048576, "USB",
         "USBSTOR\\DISK"},
    };
    for (const TCase& row : cases) {
        TPresenterRun run(row.faults);
        run.AskForDisk();
        const std::vector<TLogicalDisk> disks = run.Disks();
        // This has to stop the test on a mismatch, because disks[0] is read next.
        ASSERT_EQ(disks.size(), row.disks) << row.name;
        EXPECT_EQ(disks[0].deviceId.value, run.Mount()) << row.name;
        EXPECT_EQ(disks[0].volumeName.value, row.label) << row.name;
        EXPECT_EQ(disks[0].size.value, row.size) << row.name;
        // With two disks both carry the same label, so the label alone does not tell them apart.
        for (const TLogicalDisk& disk : disks) EXPECT_EQ(disk.volumeName.value, row.label) << row.name;
        const TDiskDrive drive = run.Drive(run.Mount());
        EXPECT_EQ(drive.interfaceType.value, row.interfaceType) << row.name;
        // rfind with position 0 can match at the start only, which makes this a prefix test; the
        // rest of the id is free to vary.
        EXPECT_EQ(drive.pnpDeviceId.value.rfind(row.pnpStart, 0), 0u) << row.name << ": " << drive.pnpDeviceId.value;
    }
}

TEST(ScratchpadPresenter, LateDiskAndNeverADisk)
{
    TPresenterRun late([](TDiskFaults& f) { f.lateMs = 3000; });
    late.AskForDisk();
    EXPECT_TRUE(late.Disks().empty());
    // The delay counts from Phase 2 and its end is inclusive: nothing at 2999 ms, the disk at 3000
    // ms.
    late.h.clock.Advance(2999);
    // No command is sent between the checks, so Tick is what lets the model act on the new time.
    late.h.model.Tick();
    EXPECT_TRUE(late.Disks().empty());
    late.h.clock.Advance(1);
    late.h.model.Tick();
    EXPECT_EQ(late.Disks().size(), 1u);

    TPresenterRun never([](TDiskFaults& f) { f.never = true; });
    never.AskForDisk();
    never.h.clock.Advance(600000);
    never.h.model.Tick();
    EXPECT_TRUE(never.Disks().empty());
}

TEST(ScratchpadPresenter, FileOnTheDiskDecidesTheFlash)
{
    struct TCase {
        const char* name;
        std::function<void(const std::string&)> write;
        bool flashes;
    };
    const std::vector<uint8_t> image = MakeImage("6.1.0");
    const TCase cases[] = {
        {"good image", [&](const std::string& path) { WriteBinaryFile(path, image); }, true},
        {"missing file", [](const std::string&) {}, false},
        {"short file",
         [&](const std::string& path) {
             WriteBinaryFile(path, std::vector<uint8_t>(image.begin(), image.end() - 100));
         },
         false},
        {"damaged file",
         [&](const std::string& path) {
             std::vector<uint8_t> damaged = image;
             // Flipping all bits of the middle byte is sure to change it while the length stays
             // right, so this row differs from the short file.
             damaged[damaged.size() / 2] ^= 0xFF;
             WriteBinaryFile(path, damaged);
         },
         false},
    };
    for (const TCase& row : cases) {
        TPresenterRun run;
        run.AskForDisk();
        row.write(run.Mount() + "/zarn_fw.bin");
        // Phase 3 answers 0 even for a missing or damaged file; the outcome has to be read from
        // the update status later.
        EXPECT_EQ(run.h.Code(CmdPhaseThree), 0) << row.name << ": accepted as a command";
        run.h.clock.Advance(20000);
        const TReply status = run.h.Fw(CmdGetUpdateStatus, {1});
        // A flash counts as done when the status code is 0 and the data is the single byte 100.
        // The other rows accept whatever differs from that.
        EXPECT_EQ(status.code == 0 && status.data == std::vector<uint8_t>{100}, row.flashes) << row.name;
    }
}

TEST(ScratchpadPresenter, FilesLeftAndAFolderInTheWay)
{
    TPresenterRun run([](TDiskFaults& f) {
        f.leftovers = true;
        f.copyFails = true;
    });
    run.AskForDisk();
    EXPECT_TRUE(FileExists(run.Mount() + "/old_fw.bin"));
    // Masking with owner_write leaves none when the bit is clear, so the old file must be
    // read-only.
    EXPECT_EQ(std::filesystem::status(run.Mount() + "/old_fw.bin").permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_TRUE(FileExists(run.Mount() + "/logs/keep.txt"));
    // A folder already holding the image's name keeps a host from creating a file there, which is
    // how the copy is made to fail.
    EXPECT_TRUE(std::filesystem::is_directory(run.Mount() + "/zarn_fw.bin"));
}
