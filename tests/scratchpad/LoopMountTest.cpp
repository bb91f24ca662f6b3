// Real private mounts: an ext4 image labelled scrtch on a loop device whose
// node sits under the test's root beside a sysfs tree that puts it on USB,
// with no mount in the mount table. The search finds it, the copy mounts it,
// writes and commits the image and unmounts it again; the image file read
// back from the filesystem's raw blocks must be the source. A copy killed
// with SIGKILL leaves nothing mounted, and a mount that an older run left
// behind is taken away by the next search. Where the machine does not allow
// loop devices, device nodes or a mount namespace, the test says why and
// skips.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>
#include <thread>

#include "ScratchpadFixture.h"
#include "platform/DiskMount.h"
#include "support/ProcessRunner.h"

namespace {

TProcessResult RunTool(const std::string& program, const std::vector<std::string>& arguments)
{
    TProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeoutSeconds = 30;
    return RunProcess(request);
}

// Detaches the loop device whichever way the test ends.
struct TLoopDevice {
    std::string node;
    ~TLoopDevice()
    {
        if (!node.empty()) RunTool("/usr/sbin/losetup", {"-d", node});
    }
};

std::string Trimmed(const std::string& text)
{
    const size_t end = text.find_last_not_of(" \n");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The private mount folders in a mount table's text.
std::vector<std::string> PrivateMounts(const std::string& table)
{
    std::vector<std::string> folders;
    const std::regex folder("(/tmp/tarvik-scratchpad-[A-Za-z0-9]{6}) ");
    for (std::sregex_iterator it(table.begin(), table.end(), folder), end; it != end; ++it)
        folders.push_back((*it)[1].str());
    return folders;
}

// Whatever a failing case left mounted in this process's view is detached.
struct TMountSweeper {
    ~TMountSweeper()
    {
        for (const std::string& folder : PrivateMounts(ReadTextFile("/proc/self/mountinfo"))) {
            umount2(folder.c_str(), MNT_DETACH);
            rmdir(folder.c_str());
        }
    }
};

// An ext4 filesystem labelled scrtch on a loop device, shown as the USB disk
// sdz1 of a machine laid out under the fixture's root, with its device node.
class TLoopScratchpad {
public:
    // Empty when it is ready; else why this machine cannot have it.
    std::string Prepare(uint64_t bytes)
    {
        if (geteuid() != 0) return "loop mount test needs root";
        for (const char* tool : {"/usr/sbin/losetup", "/usr/sbin/mkfs.ext4", "/usr/sbin/debugfs"})
            if (access(tool, X_OK) != 0) return std::string("loop mount test needs ") + tool;
        if (access("/dev/loop-control", F_OK) != 0) return "no /dev/loop-control: no loop devices here";
        imageFile = work.File("scratch.img");
        std::FILE* file = std::fopen(imageFile.c_str(), "wb");
        if (!file || ftruncate(fileno(file), static_cast<off_t>(bytes)) != 0) return "cannot make the disk image";
        std::fclose(file);
        const TProcessResult made = RunTool("/usr/sbin/mkfs.ext4", {"-q", "-F", "-L", "scrtch", imageFile});
        if (made.exitCode != 0) return "mkfs.ext4 failed: " + made.error;
        const TProcessResult attached = RunTool("/usr/sbin/losetup", {"--find", "--show", imageFile});
        if (attached.exitCode != 0) return "losetup refused a loop device: " + attached.error;
        loop.node = Trimmed(attached.output);
        struct stat device {};
        if (stat(loop.node.c_str(), &device) != 0) return "no node " + loop.node;
        numbers = std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));

        f.Disk().UseInstrumentation(std::make_unique<TSysfsInstrumentation>(f.root, SystemMountSeam()));
        TFixtureDisk disk = UsbDisk("sdz", 0, bytes);
        disk.diskNumbers = "259:250";
        disk.partNumbers = numbers;
        disk.fsType = "ext4";
        f.machine.Add(disk);
        f.machine.Write("proc/self/mountinfo", "");
        node = f.root + "/dev/sdz1";
        MakeFolders(f.root + "/dev");
        if (mknod(node.c_str(), S_IFBLK | 0600, device.st_rdev) != 0)
            return std::string("cannot make a block device node under the test root: ") + strerror(errno);
        return "";
    }

    std::string WriteSource(size_t length)
    {
        const std::string source = f.folder.File("fw.bin");
        std::vector<unsigned char> bytes(length);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
        WriteBinaryFile(source, bytes);
        return source;
    }

    TMountSweeper sweeper; // last of all, after the fixture's objects
    TTemporaryFolder work;
    TScratchpadFixture f;
    TLoopDevice loop;
    std::string imageFile, numbers, node;
};

// Whether this process may have a mount namespace of its own (asked in a
// child, so this process stays where it is).
bool MountNamespaceAllowed()
{
    const pid_t child = fork();
    if (child == 0) _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

TEST(LoopMount, UnmountedUsbDiskIsMountedCopiedOntoAndReleased)
{
    TLoopScratchpad loop;
    const std::string unavailable = loop.Prepare(8 * 1048576);
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    TScratchpadFixture& f = loop.f;
    const std::string source = loop.WriteSource(300000);

    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(4 * 1048576);
    ASSERT_EQ(f.Disk().FindUsbDisk(), 0u) << f.Output();
    EXPECT_EQ(f.Disk().DriveName(), loop.node);
    const TResult copied = f.Disk().CopyImageToDisk(source.c_str());
    if (copied == 54u && f.Output().find("Copy ") == std::string::npos)
        GTEST_SKIP() << "the kernel refused to mount the loop device here";
    ASSERT_EQ(copied, 0u) << f.Output();
    f.Disk().CloseWmi();

    // Nothing of the private mount is left.
    EXPECT_EQ(ReadTextFile("/proc/self/mountinfo").find("tarvik-scratchpad-"), std::string::npos);
    std::smatch copyLine;
    const std::string out = f.Output();
    ASSERT_TRUE(
        std::regex_search(out, copyLine, std::regex("\n     Copy .* to (/tmp/tarvik-scratchpad-[^/]+)/zarn_fw.bin : ")))
        << out;
    EXPECT_FALSE(std::filesystem::exists(copyLine[1].str())) << "the private folder is removed";

    // Read from the filesystem's blocks, not from any cache of a mount.
    const std::string dumped = loop.work.File("dumped.bin");
    const TProcessResult dump = RunTool("/usr/sbin/debugfs", {"-R", "dump /zarn_fw.bin " + dumped, loop.imageFile});
    EXPECT_EQ(dump.exitCode, 0) << dump.error;
    EXPECT_EQ(ReadTextFile(dumped), ReadTextFile(source));
}

TEST(LoopMount, ACopyKilledWithSigkillLeavesNothingMounted)
{
    TLoopScratchpad loop;
    const std::string unavailable = loop.Prepare(48 * 1048576);
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    if (!MountNamespaceAllowed())
        GTEST_SKIP() << "unshare(CLONE_NEWNS) is refused here: the mount is made as before and a kill leaves it";
    TScratchpadFixture& f = loop.f;
    const std::string source = loop.WriteSource(32 * 1048576);
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(4 * 1048576);
    ASSERT_EQ(f.Disk().FindUsbDisk(), 0u) << f.Output();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(f.Disk().CopyImageToDisk(source.c_str()) == 0 ? 0 : 1);
    // Killed as soon as its mount shows, in whichever mount namespace it is.
    const std::string childTable = "/proc/" + std::to_string(child) + "/mountinfo";
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        seen = !PrivateMounts(ReadTextFile(childTable)).empty();
        if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(seen) << "the copy never mounted the disk";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the copy ended before the kill: " << status;
    EXPECT_EQ(PrivateMounts(ReadTextFile("/proc/self/mountinfo")), std::vector<std::string>{})
        << "the killed copy's mount is still there";
}

TEST(LoopMount, AMountLeftByAnOlderRunIsTakenAwayAtTheNextSearch)
{
    TLoopScratchpad loop;
    const std::string unavailable = loop.Prepare(8 * 1048576);
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    TScratchpadFixture& f = loop.f;
    // What a run killed before this change left: its private folder, mounted.
    const std::string leftover = MakePrivateFolder();
    ASSERT_FALSE(leftover.empty());
    if (mount(loop.loop.node.c_str(), leftover.c_str(), "ext4", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        rmdir(leftover.c_str());
        GTEST_SKIP() << "the kernel refused to mount the loop device here: " << strerror(errno);
    }
    WriteTextFile(leftover + "/zarn_fw.bin", "partial image");
    ASSERT_EQ(PrivateMounts(ReadTextFile("/proc/self/mountinfo")), std::vector<std::string>{leftover});
    f.machine.Write("proc/self/mountinfo",
                    "30 1 " + loop.numbers + " / " + leftover + " rw,nosuid - ext4 " + loop.loop.node + " rw\n");

    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(4 * 1048576);
    ASSERT_EQ(f.Disk().FindUsbDisk(), 0u) << f.Output();
    EXPECT_EQ(f.Disk().DriveName(), loop.node) << "the disk itself, never the leftover folder";
    EXPECT_EQ(PrivateMounts(ReadTextFile("/proc/self/mountinfo")), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(leftover)) << "its folder is removed";
    const std::string source = loop.WriteSource(5000);
    ASSERT_EQ(f.Disk().CopyImageToDisk(source.c_str()), 0u) << f.Output();
}
