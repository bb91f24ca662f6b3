// A real private mount: an ext4 image labelled scrtch on a loop device whose
// node sits under the test's root beside a sysfs tree that puts it on USB,
// with no mount in the mount table. The search finds it, the copy mounts it,
// writes and commits the image and unmounts it again; the image file read
// back from the filesystem's raw blocks must be the source. Where the
// machine does not allow loop devices or device nodes, the test says why
// and skips.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <regex>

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

} // namespace

TEST(LoopMount, UnmountedUsbDiskIsMountedCopiedOntoAndReleased)
{
    if (geteuid() != 0) GTEST_SKIP() << "loop mount test needs root";
    for (const char* tool : {"/usr/sbin/losetup", "/usr/sbin/mkfs.ext4", "/usr/sbin/debugfs"})
        if (access(tool, X_OK) != 0) GTEST_SKIP() << "loop mount test needs " << tool;
    if (access("/dev/loop-control", F_OK) != 0) GTEST_SKIP() << "no /dev/loop-control: no loop devices here";

    TTemporaryFolder work;
    const std::string imageFile = work.File("scratch.img");
    {
        std::FILE* file = std::fopen(imageFile.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(ftruncate(fileno(file), 8 * 1048576), 0);
        std::fclose(file);
    }
    const TProcessResult made = RunTool("/usr/sbin/mkfs.ext4", {"-q", "-F", "-L", "scrtch", imageFile});
    ASSERT_EQ(made.exitCode, 0) << made.error;
    const TProcessResult attached = RunTool("/usr/sbin/losetup", {"--find", "--show", imageFile});
    if (attached.exitCode != 0) GTEST_SKIP() << "losetup refused a loop device: " << attached.error;
    TLoopDevice loop{Trimmed(attached.output)};
    struct stat device {};
    ASSERT_EQ(stat(loop.node.c_str(), &device), 0) << loop.node;
    const std::string numbers = std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));

    TScratchpadFixture f;
    gScratchpadDisk->UseInstrumentation(std::make_unique<TSysfsInstrumentation>(f.root, SystemMountSeam()));
    TFixtureDisk disk = UsbDisk("sdz", 0, 8 * 1048576);
    disk.diskNumbers = "259:250";
    disk.partNumbers = numbers;
    disk.fsType = "ext4";
    f.machine.Add(disk);
    f.machine.Write("proc/self/mountinfo", "");
    const std::string node = f.root + "/dev/sdz1";
    MakeFolders(f.root + "/dev");
    if (mknod(node.c_str(), S_IFBLK | 0600, device.st_rdev) != 0)
        GTEST_SKIP() << "cannot make a block device node under the test root: " << strerror(errno);

    const std::string source = f.folder.File("fw.bin");
    std::vector<unsigned char> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    WriteBinaryFile(source, bytes);

    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(4 * 1048576);
    ASSERT_EQ(f.Disk().FindUsbDisk(), 0u) << f.Output();
    EXPECT_EQ(f.Disk().DriveName(), node);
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
    const std::string dumped = work.File("dumped.bin");
    const TProcessResult dump = RunTool("/usr/sbin/debugfs", {"-R", "dump /zarn_fw.bin " + dumped, imageFile});
    EXPECT_EQ(dump.exitCode, 0) << dump.error;
    EXPECT_EQ(ReadTextFile(dumped), ReadTextFile(source));
}
