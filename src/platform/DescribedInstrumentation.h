// A provider for tests that answers the instrumentation questions from a
// description file, for machines no test can have (a USB disk drive with its
// sectors, a USB floppy-type drive, a mounted-device value) and for what a
// system's own provider cannot answer (wine's WMI has no disk drive names or
// sizes, no floppy drives and no registry provider). Every kind of question
// that the file does not describe goes to the system's provider.
//
// The file holds one record a line, fields separated by "|"; "#" begins a
// comment line, and a field "?" is a property that cannot be read:
//   logical-disk|DEVICEID|SIZE|VOLUMENAME
//   partition|DEVICEID|PARTITION
//   disk-drive|PARTITION|NAME|PNPDEVICEID|INTERFACETYPE|TOTALSECTORS|BYTESPERSECTOR
//   mounted-device|DEVICEID|TEXT
//   floppy-drive|NAME|PNPDEVICEID
//   folder|DEVICEID|FOLDER
//   fails|KIND            (that kind of question fails: 54)
// A kind with at least one record (or a fails record) is answered from the
// file alone: a device it does not name has no partition, no mounted device
// and no folder.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Instrumentation.h"

class TDescribedInstrumentation : public TInstrumentation {
public:
    // path: the description file, read at Open; system: the provider for the
    // rest (may be none, when the file describes every kind asked).
    TDescribedInstrumentation(const std::string& path, std::unique_ptr<TInstrumentation> system);

    uint32_t Open() override;
    void Close() override;
    uint32_t ListLogicalDisks(std::vector<TLogicalDisk>& disks) override;
    uint32_t FindPartition(const std::string& deviceId, std::string& partition) override;
    uint32_t ListPartitionDrives(const std::string& partition, std::vector<TDiskDrive>& drives) override;
    uint32_t ReadMountedDevice(const std::string& deviceId, std::string& text) override;
    uint32_t ListFloppyDrives(std::vector<TFloppyDrive>& drives) override;
    uint32_t AttachFolder(const std::string& deviceId, std::string& folder) override;
    void ReleaseFolder() override;
    std::string FailureReason() const override;

    // The largest description read (a test machine's few disks).
    static constexpr size_t DescriptionLimit = 65536;

private:
    // One record's fields after its kind.
    using TRecord = std::vector<std::string>;

    [[nodiscard]] uint32_t ReadDescription();
    bool Describes(const char* kind) const;
    bool Fails(const char* kind);
    std::vector<TRecord> RecordsOf(const char* kind, size_t fields) const;
    // The second field of the first record whose first field is key.
    bool LookUp(const char* kind, const std::string& key, std::string& value) const;
    bool SystemReady() const { return system && systemOpened; }

    std::string path;
    std::unique_ptr<TInstrumentation> system;
    bool systemOpened = false;
    bool folderFromSystem = false;
    std::vector<std::pair<std::string, TRecord>> records; // kind, fields
    std::string failure;
};
