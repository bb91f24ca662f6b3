// The Windows provider against the system's own WMI (wine's under the
// Windows build's tests): it starts, lists the system drive with its size,
// follows it to its partition, and writes a drive's files at its top folder;
// under wine, each question that wine's WMI cannot answer ends with 54 and
// says which call failed.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <windows.h>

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
namespace {

bool UnderWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace

// Wine's Win32_DiskDrive has no Name, TotalSectors or BytesPerSector, its
// Win32_FloppyDrive lists nothing and StdRegProv has no GetBinaryValue.
TEST(WindowsInstrumentation, WhatWinesWmiLacksEndsWith54AndItsReason)
{
    if (!UnderWine()) GTEST_SKIP() << "a real Windows answers these";
    std::unique_ptr<TInstrumentation> provider = CreateSystemInstrumentation();
    ASSERT_EQ(provider->Open(), instrumentOk) << provider->FailureReason();
    std::string partition;
    ASSERT_EQ(provider->FindPartition("C:", partition), instrumentOk);
    std::vector<TDiskDrive> drives;
    EXPECT_EQ(provider->ListPartitionDrives(partition, drives), instrumentOk);
    EXPECT_FALSE(drives.empty());
    for (const TDiskDrive& drive : drives) {
        EXPECT_EQ(drive.name.result, instrumentFailed);
        EXPECT_EQ(drive.totalSectors.result, instrumentFailed);
        EXPECT_EQ(drive.bytesPerSector.result, instrumentFailed);
    }

    std::string text = "untouched";
    EXPECT_EQ(provider->ReadMountedDevice("C:", text), instrumentFailed);
    EXPECT_EQ(provider->FailureReason(), "StdRegProv.GetBinaryValue gives no mounted-device value for C:");

    // Wine knows the class but no floppy drive: an empty answer, no failure.
    std::vector<TFloppyDrive> floppies;
    EXPECT_EQ(provider->ListFloppyDrives(floppies), instrumentOk);
    EXPECT_TRUE(floppies.empty());

    // A question that succeeds leaves no reason behind.
    std::vector<TLogicalDisk> disks;
    EXPECT_EQ(provider->ListLogicalDisks(disks), instrumentOk);
    EXPECT_EQ(provider->FailureReason(), "");
    provider->Close();
}
#endif
