// The Linux provider of the instrumentation questions: the kernel's own data
// (mount table, sysfs) and udev's records, all read under one root folder so
// that a test or the simulator can lay out a machine of its own. A record
// that is there but cannot be read as one fails the question.
#pragma once
#ifndef _WIN32
#include <map>
#include <set>
#include <string>

#include "platform/DiskMount.h"
#include "platform/Instrumentation.h"
#include "platform/SysfsBlockDevice.h"

class TSysfsInstrumentation : public TInstrumentation {
public:
    // root: "/" or a folder laid out like one.
    TSysfsInstrumentation(const std::string& root, TMountSeam& mountSeam);
    ~TSysfsInstrumentation() override;

    uint32_t Open() override { return instrumentOk; }
    void Close() override {}
    uint32_t ListLogicalDisks(std::vector<TLogicalDisk>& disks) override;
    uint32_t FindPartition(const std::string& deviceId, std::string& partition) override;
    uint32_t ListPartitionDrives(const std::string& partition, std::vector<TDiskDrive>& drives) override;
    uint32_t ReadMountedDevice(const std::string& deviceId, std::string& text) override;
    uint32_t ListFloppyDrives(std::vector<TFloppyDrive>& drives) override;
    uint32_t AttachFolder(const std::string& deviceId, std::string& folder) override;
    void ReleaseFolder() override;
    std::string FailureReason() const override { return failure; }

private:
    // A logical disk as the last listing found it.
    struct TKnownDisk {
        std::string device; // MAJ:MIN
        bool mounted = false;
    };

    void ListMountedDisks(const std::vector<std::string>& table, std::set<std::string>& seen,
                          std::vector<TLogicalDisk>& disks);
    bool ReadRecordLines(const std::string& path, size_t limit, std::vector<std::string>& lines) const;
    bool ResolveNoting(const std::string& device, TBlockDevice& block) const;
    void RemoveLeftoverMount(const std::string& folder);
    void ListUnmountedDisks(const std::set<std::string>& seen, std::vector<TLogicalDisk>& disks);
    std::string Under(const std::string& path) const;
    bool LookUp(const std::string& deviceId, TKnownDisk& disk) const;
    TLogicalDisk DescribeDisk(const std::string& deviceId, const std::string& device) const;
    std::string VolumeLabel(const std::string& device, bool& found) const;
    std::string FilesystemType(const std::string& device) const;

    std::string root;
    TMountSeam& mountSeam;
    std::map<std::string, TKnownDisk> known;
    std::string mountedFolder; // our private mount, while attached
    // The first record of the last question that could not be read.
    mutable std::string failure;
};
#endif
