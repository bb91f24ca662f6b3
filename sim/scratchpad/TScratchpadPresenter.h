// The simulated BMC's virtual USB disk as a host sees it: a sysfs tree with
// its links, a udev record, a by-label link and a mount table line, written
// under a root folder that the program reads through TARVIK_SYSROOT. The
// mount point is a real folder; the BMC flashes the image file found there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TDiskFaults.h"
#include "TVirtualDisk.h"

class TScratchpadPresenter : public TVirtualDisk {
public:
    // imageFileName: the name the BMC flashes from the disk's top folder.
    TScratchpadPresenter(const std::string& sysroot, const std::string& imageFileName, const TDiskFaults& faults);
    ~TScratchpadPresenter() override;
    TScratchpadPresenter(const TScratchpadPresenter&) = delete;
    TScratchpadPresenter& operator=(const TScratchpadPresenter&) = delete;

    void Request(uint64_t reservedBytes, uint64_t nowMs) override;
    void Tick(uint64_t nowMs) override;
    void Remove() override;

    bool Requested() const override { return requested; }
    bool Present() const { return present; }
    // The folder the BMC's disk is mounted on.
    std::string MountFolder() const;
    std::string ImageFolder() override { return MountFolder(); }

private:
    struct TDiskLayout;
    // Where a USB disk hangs: names and numbers of its folders.
    struct TUsbPlace {
        const char* disk;
        const char* diskNumbers;
        const char* partNumbers;
        const char* pciFunction;
        const char* bus;
        const char* port;
        const char* host;
        const char* serial;
    };
    static TDiskLayout UsbLayout(const TUsbPlace& place);
    void WriteDisk(const TDiskLayout& disk, uint64_t bytes);
    void WriteMountTable(const std::vector<TDiskLayout>& disks);
    void WriteContents(const std::string& folder);
    std::string At(const std::string& path) const;
    void Remember(const std::string& path);

    std::string root;
    std::string imageFileName;
    const TDiskFaults& faults;
    bool requested = false;
    bool present = false;
    uint64_t requestedBytes = 0;
    uint64_t dueMs = 0;
    std::vector<std::string> created;
};
