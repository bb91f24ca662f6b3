// One block device as sysfs shows it: its name, whether it is a partition,
// the disk that holds it, and the bus the disk hangs on (USB with its
// vendor, model, revision, serial and interface class, or another bus).
#pragma once
#ifndef _WIN32
#include <cstdint>
#include <string>

struct TBlockDevice {
    std::string name;     // sdb1
    std::string diskName; // sdb (the device itself for a whole disk)
    std::string diskPath; // resolved sysfs folder of the disk
    bool partition = false;
    bool onUsb = false;
    bool floppyType = false; // a USB interface of subclass 04 (UFI)
    std::string bus;         // "USB", "SCSI", "IDE" or empty
    std::string pnpDeviceId;
    std::string failure; // why a record on the way could not be read; empty when all were
};

// The longest record of each kind that is read; a longer one is refused.
const size_t SysfsAttributeLimit = 4096;
const size_t UdevRecordLimit = 65536;
const size_t MountTableLimit = size_t{4} * 1048576;

// The first reason is kept: later ones follow from it.
void NoteFailure(std::string& failure, const std::string& reason);

// Resolves root/sys/dev/block/<device> (MAJ:MIN); false when it is not there.
bool ResolveBlockDevice(const std::string& root, const std::string& device, TBlockDevice& block);
// The first line of a small sysfs file; false when absent or refused, and
// a refusal's reason noted in failure.
bool ReadFirstLine(const std::string& path, std::string& line, std::string& failure);
// A decimal number in a sysfs file; one that is no 64-bit number is noted
// as a failure too.
bool ReadNumberFile(const std::string& path, uint64_t& value, std::string& failure);
#endif
