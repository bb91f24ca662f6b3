// The objects a scratchpad test needs: the process-wide objects with the
// messenger in debug mode on a captured console, the Linux provider over
// a machine laid out in a test folder, and a provider that counts and can
// be told to answer differently, for what no real machine shows.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "output/TMessenger.h"
#include "platform/SysfsInstrumentation.h"
#include "platform/SysrootFixture.h"
#include "scratchpad/TScratchpadDisk.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"
#include "support/TestFiles.h"

// Passes every question to an inner provider; a test may rewrite answers.
class TWatchedInstrumentation : public TInstrumentation {
public:
    explicit TWatchedInstrumentation(std::unique_ptr<TInstrumentation> provider) : inner(std::move(provider)) {}
    uint32_t Open() override { return failOpen ? 54u : inner->Open(); }
    void Close() override { inner->Close(); }
    uint32_t ListLogicalDisks(std::vector<TLogicalDisk>& disks) override
    {
        ++listings;
        return failListing ? 54u : inner->ListLogicalDisks(disks);
    }
    uint32_t FindPartition(const std::string& id, std::string& partition) override
    {
        return inner->FindPartition(id, partition);
    }
    uint32_t ListPartitionDrives(const std::string& partition, std::vector<TDiskDrive>& drives) override
    {
        const uint32_t result = inner->ListPartitionDrives(partition, drives);
        if (rewriteDrive)
            for (TDiskDrive& drive : drives) rewriteDrive(drive);
        return result;
    }
    uint32_t ReadMountedDevice(const std::string& id, std::string& text) override
    {
        return inner->ReadMountedDevice(id, text);
    }
    uint32_t ListFloppyDrives(std::vector<TFloppyDrive>& drives) override { return inner->ListFloppyDrives(drives); }
    uint32_t AttachFolder(const std::string& id, std::string& folder) override
    {
        ++attaches;
        if (attachFailures > 0) {
            --attachFailures;
            return 54u;
        }
        const uint32_t result = inner->AttachFolder(id, folder);
        if (result == 0 && onAttach) onAttach(folder);
        return result;
    }
    void ReleaseFolder() override
    {
        ++releases;
        inner->ReleaseFolder();
    }
    std::string FailureReason() const override { return failOpen ? openFailureLines : inner->FailureReason(); }

    std::unique_ptr<TInstrumentation> inner;
    std::function<void(TDiskDrive&)> rewriteDrive;
    std::function<void(const std::string& folder)> onAttach; // after each attach that worked
    bool failListing = false;
    bool failOpen = false;
    std::string openFailureLines; // what the provider says about a failed open
    int attachFailures = 0;
    int listings = 0, attaches = 0, releases = 0;
};

class TNoMountSeam : public TMountSeam {
public:
    bool Mount(const std::string&, const std::string&, const std::string&) override { return false; }
    bool Unmount(const std::string&) override { return true; }
};

class TScratchpadFixture {
public:
    TScratchpadFixture()
    {
        gMessenger->SetMode(modeDebug);
        auto watchedProvider =
            std::make_unique<TWatchedInstrumentation>(std::make_unique<TSysfsInstrumentation>(root, seam));
        watched = watchedProvider.get();
        gScratchpadDisk->UseInstrumentation(std::move(watchedProvider));
    }

    // A USB disk labelled scrtch of this many bytes, mounted on a real folder.
    std::string AddDisk(TFixtureDisk disk)
    {
        if (disk.mountPoint.empty()) {
            disk.mountPoint = folder.File("mnt-" + disk.disk);
            MakeFolders(disk.mountPoint);
        }
        machine.Add(disk);
        return disk.mountPoint;
    }

    TScratchpadDisk& Disk() { return *gScratchpadDisk; }
    std::string Output() const { return console.Output(); }

    TCapturedConsole console;
    TProcessObjects objects;
    TTemporaryFolder folder;
    std::string root = folder.File("root");
    TSysrootFixture machine{root};
    TNoMountSeam seam;
    TWatchedInstrumentation* watched = nullptr;
};

inline TFixtureDisk UsbDisk(const std::string& name, int minor, uint64_t bytes)
{
    TFixtureDisk disk;
    disk.disk = name;
    disk.diskNumbers = "8:" + std::to_string(minor);
    disk.partNumbers = "8:" + std::to_string(minor + 1);
    disk.usbBus = minor / 16;
    disk.sectors = bytes / 512 + 64; // the partition holds sectors - 64
    return disk;
}
