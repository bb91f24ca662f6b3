// The management-instrumentation questions that the scratchpad disk search
// asks: logical disks, their partitions and disk drives, mounted-device texts
// and floppy drives. One provider per operating system answers them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results of the instrumentation (the caller's result codes share the values).
enum : uint32_t {
    instrumentOk = 0,
    instrumentNothingFound = 1, // no object, or not matching
    instrumentMissing = 53,     // an argument or object is missing
    instrumentFailed = 54,      // a system call or the provider failed
    instrumentBufferSmall = 59,
};

// A property read: its value, or the reason it could not be read.
template <typename T>
struct TProperty {
    uint32_t result = instrumentFailed;
    T value{};
    void Set(const T& newValue)
    {
        value = newValue;
        result = instrumentOk;
    }
};

struct TLogicalDisk {
    TProperty<std::string> deviceId; // the drive, or the folder the disk is mounted on
    TProperty<uint64_t> size;        // bytes
    TProperty<std::string> volumeName;
};

struct TDiskDrive {
    TProperty<std::string> name;
    TProperty<std::string> pnpDeviceId;
    TProperty<std::string> interfaceType;
    TProperty<uint64_t> totalSectors;
    TProperty<uint32_t> bytesPerSector;
};

struct TFloppyDrive {
    TProperty<std::string> name;
    TProperty<std::string> pnpDeviceId;
};

class TInstrumentation {
public:
    virtual ~TInstrumentation() = default;

    // Starts and ends the provider's use (COM and WMI where there are such).
    [[nodiscard]] virtual uint32_t Open() = 0;
    virtual void Close() = 0;

    // Every logical disk, in the provider's order.
    [[nodiscard]] virtual uint32_t ListLogicalDisks(std::vector<TLogicalDisk>& disks) = 0;
    // The first partition of a logical disk (its identifier).
    [[nodiscard]] virtual uint32_t FindPartition(const std::string& deviceId, std::string& partition) = 0;
    // The disk drives that hold a partition.
    [[nodiscard]] virtual uint32_t ListPartitionDrives(const std::string& partition,
                                                       std::vector<TDiskDrive>& drives) = 0;
    // The mounted-device text of a drive (\??\ followed by the device path).
    [[nodiscard]] virtual uint32_t ReadMountedDevice(const std::string& deviceId, std::string& text) = 0;
    [[nodiscard]] virtual uint32_t ListFloppyDrives(std::vector<TFloppyDrive>& drives) = 0;

    // A folder through which the logical disk's top level is written. Where
    // the disk has no mount the provider mounts it privately; ReleaseFolder
    // undoes that (and nothing else).
    [[nodiscard]] virtual uint32_t AttachFolder(const std::string& deviceId, std::string& folder) = 0;
    virtual void ReleaseFolder() = 0;

    // Why the last question failed, as far as the provider can say (a record
    // that could not be read, and which); empty when it cannot say.
    virtual std::string FailureReason() const { return ""; }
};

// The provider of this operating system, reading under the root that the
// environment names (see the provider's file).
std::unique_ptr<TInstrumentation> CreateSystemInstrumentation();
