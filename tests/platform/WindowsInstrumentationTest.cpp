// The Windows provider against the system's own WMI (wine's under the
// Windows build's tests): it starts, lists the system drive with its size,
// follows it to its partition, and writes a drive's files at its top folder.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Instrumentation.h"

TEST(WindowsInstrumentation, FindsTheSystemDriveAndItsPartition)
{
    std::unique_ptr<TInstrumentation> provider = CreateSystemInstrumentation();
    ASSERT_EQ(provider->Open(), instrumentOk) << provider->FailureReason();
    std::vector<TLogicalDisk> disks;
    ASSERT_EQ(provider->ListLogicalDisks(disks), instrumentOk);
    const auto system = std::find_if(disks.begin(), disks.end(), [](const TLogicalDisk& disk) {
        return disk.deviceId.result == instrumentOk && disk.deviceId.value == "C:";
    });
    ASSERT_NE(system, disks.end());
    EXPECT_EQ(system->size.result, instrumentOk);
    EXPECT_GT(system->size.value, 0u);
    std::string partition;
    EXPECT_EQ(provider->FindPartition("C:", partition), instrumentOk);
    EXPECT_FALSE(partition.empty());
    provider->Close();
}

// "E:" alone is the drive's current folder, not its top level.
TEST(WindowsInstrumentation, AttachesTheDrivesTopFolder)
{
    std::unique_ptr<TInstrumentation> provider = CreateSystemInstrumentation();
    std::string folder;
    ASSERT_EQ(provider->AttachFolder("E:", folder), instrumentOk);
    EXPECT_EQ(folder, "E:\\");
}
#endif
