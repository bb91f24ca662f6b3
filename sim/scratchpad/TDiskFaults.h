// Faults of the simulated BMC's virtual USB disk: late or never there,
// another label, the wrong size, not on USB, the floppy-type form, a second
// labelled disk, files left on it, and a copy that cannot succeed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class TDiskSize { roomy, exact, tooSmall };

struct TDiskFaults {
    uint32_t lateMs = 0; // the disk shows up this long after it was asked for
    bool never = false;  // the disk never shows up
    std::string label = "scrtch";
    TDiskSize size = TDiskSize::roomy; // roomy: what the update asked for, 1 MiB over its minimum
    bool notOnUsb = false;             // on a SATA bus instead
    bool floppyType = false;           // a USB floppy-type device without a partition table
    bool secondDisk = false;           // another USB disk labelled scrtch, listed after the BMC's
    bool leftovers = false;            // a read-only file and a sub-folder wait on the disk
    bool copyFails = false;            // a folder stands where the image file must go
};

// One fault written as disk-NAME[:ARGUMENT] (split at the colons); false
// when the name or argument is not one of them.
[[nodiscard]] bool ApplyDiskFault(const std::vector<std::string>& parts, TDiskFaults& faults);
// The disk's size in bytes for an update that asked for requestedBytes: the
// update asks for 1 MiB more than the smallest disk it accepts.
uint64_t DiskBytes(const TDiskFaults& faults, uint64_t requestedBytes);
