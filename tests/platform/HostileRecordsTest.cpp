// What a machine's records can hold that a reader must survive: a FIFO where
// the mount table, a udev record or a sysfs size belongs, a record far longer
// than any real one, and a size of 30 digits. Each fails the listing at once
// with a reason that names the record; none blocks, none throws. A FIFO
// left waiting is opened for writing by a watchdog after a few seconds, so a
// reader that blocks is set free and the case fails instead of hanging.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/KernelRecords.h"
#include "platform/SysfsInstrumentation.h"
#include "platform/SysrootFixture.h"
#include "support/TestFiles.h"

namespace {

class TRefusingMountSeam : public TMountSeam {
public:
    bool Mount(const std::string&, const std::string&, const std::string&) override { return false; }
    bool Unmount(const std::string&) override { return false; }
};

// After its deadline, keeps giving the FIFO a writer that goes away at once:
// a reader blocked in open or read then sees the end of the file.
class TFifoWatchdog {
public:
    TFifoWatchdog(const std::string& fifo, std::chrono::milliseconds deadline)
        : worker([this, fifo, deadline] {
              const auto start = std::chrono::steady_clock::now();
              while (!stopped) {
                  if (std::chrono::steady_clock::now() - start >= deadline) {
                      const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                      if (writer >= 0) close(writer);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {
    }
    ~TFifoWatchdog()
    {
        stopped = true;
        worker.join();
    }

private:
    std::atomic<bool> stopped{false};
    std::thread worker;
};

const auto Deadline = std::chrono::milliseconds(3000);

} // namespace

TEST(HostileRecords, EachFailsTheListingPromptlyWithItsReason)
{
    struct TCase {
        const char* name;
        std::string record;                                            // under the root
        std::function<void(TSysrootFixture&, const std::string&)> lay; // puts the bad record there
    };
    const auto fifo = [](TSysrootFixture&, const std::string& path) {
        std::filesystem::remove(path);
        ASSERT_TRUE(MakeFifo(path)) << path;
    };
    const auto longText = [](const std::string& line, size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += line;
        return text;
    };
    const TCase cases[] = {
        {"FIFO as the mount table", "proc/self/mountinfo", fifo},
        {"FIFO as the udev record", "run/udev/data/b8:17", fifo},
        {"FIFO as the sysfs size", "sys/block/sdb/sdb1/size", fifo},
        {"FIFO as the disk's vendor", "sys/block/sdb/device/vendor", fifo},
        {"udev record of 70000 bytes", "run/udev/data/b8:17",
         [&](TSysrootFixture& m, const std::string&) {
             m.Write("run/udev/data/b8:17",
                     "E:ID_FS_LABEL_ENC=scrtch\n" + longText("E:ID_PADDING=0123456789\n", 70000));
         }},
        {"size file of 5000 bytes", "sys/block/sdb/sdb1/size",
         [&](TSysrootFixture& m, const std::string&) { m.Write("sys/block/sdb/sdb1/size", longText("8192\n", 5000)); }},
        {"mount table of 5 MiB", "proc/self/mountinfo",
         [&](TSysrootFixture& m, const std::string&) {
             m.Write("proc/self/mountinfo", longText("30 1 8:17 / /media/x rw - vfat /dev/sdb1 rw\n", 5 * 1048576));
         }},
        {"size of 30 digits", "sys/block/sdb/sdb1/size",
         [&](TSysrootFixture& m, const std::string&) {
             m.Write("sys/block/sdb/sdb1/size", "123456789012345678901234567890\n");
         }},
        {"size whose bytes pass 64 bits", "sys/block/sdb/sdb1/size",
         [&](TSysrootFixture& m, const std::string&) { m.Write("sys/block/sdb/sdb1/size", "36028797018963968\n"); }},
    };
    for (const TCase& row : cases) {
        TTemporaryFolder folder;
        const std::string root = folder.File("root");
        TSysrootFixture machine(root);
        TFixtureDisk disk;
        disk.mountPoint = "/media/x";
        machine.Add(disk);
        // The fixture's links: resolve the record's real place under sys/devices.
        std::error_code error;
        const std::filesystem::path place = std::filesystem::path(root) / row.record;
        const std::filesystem::path real = std::filesystem::canonical(place.parent_path(), error) / place.filename();
        ASSERT_FALSE(error) << row.name;
        row.lay(machine, real.string());
        TFifoWatchdog watchdog(real.string(), Deadline);

        TRefusingMountSeam seam;
        TSysfsInstrumentation provider(root, seam);
        std::vector<TLogicalDisk> disks;
        const auto start = std::chrono::steady_clock::now();
        uint32_t listed = 0;
        EXPECT_NO_THROW(listed = provider.ListLogicalDisks(disks)) << row.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, Deadline) << row.name << ": the reader waited";
        EXPECT_EQ(listed, 54u) << row.name;
        EXPECT_TRUE(disks.empty()) << row.name;
        EXPECT_NE(provider.FailureReason().find(real.filename().string()), std::string::npos)
            << row.name << ": " << provider.FailureReason();
    }
}

TEST(HostileRecords, TheDriveQuestionsFailOnTheirRecordsToo)
{
    TTemporaryFolder folder;
    const std::string root = folder.File("root");
    TSysrootFixture machine(root);
    TFixtureDisk disk;
    disk.mountPoint = "/media/x";
    machine.Add(disk);
    TRefusingMountSeam seam;
    TSysfsInstrumentation provider(root, seam);
    std::vector<TLogicalDisk> disks;
    ASSERT_EQ(provider.ListLogicalDisks(disks), 0u);
    // After the listing, the disk's block size turns into a FIFO.
    const std::string blockSize = root + "/sys/block/sdb/queue/logical_block_size";
    const std::string real = std::filesystem::canonical(blockSize).string();
    std::filesystem::remove(real);
    ASSERT_TRUE(MakeFifo(real));
    TFifoWatchdog watchdog(real, Deadline);
    std::string partition;
    ASSERT_EQ(provider.FindPartition("/media/x", partition), 0u);
    std::vector<TDiskDrive> drives;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(provider.ListPartitionDrives(partition, drives), 54u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, Deadline);
    EXPECT_NE(provider.FailureReason().find("logical_block_size is not a regular file"), std::string::npos)
        << provider.FailureReason();
}

TEST(HostileRecords, DecimalNumbersAreBounded)
{
    struct TCase {
        const char* text;
        bool parsed;
        uint64_t value;
    };
    const TCase cases[] = {
        {"0", true, 0},
        {"8192", true, 8192},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"123456789012345678901234567890", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"-1", false, 0},
    };
    for (const TCase& row : cases) {
        uint64_t value = 7;
        EXPECT_EQ(ParseDecimalNumber(row.text, value), row.parsed) << row.text;
        EXPECT_EQ(value, row.parsed ? row.value : 7u) << row.text;
    }
}
