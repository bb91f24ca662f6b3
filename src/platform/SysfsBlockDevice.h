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
};

// Resolves root/sys/dev/block/<device> (MAJ:MIN); false when it is not there.
bool ResolveBlockDevice(const std::string& root, const std::string& device, TBlockDevice& block);
// The first line of a small sysfs or udev file; false when unreadable.
bool ReadFirstLine(const std::string& path, std::string& line);
bool ReadNumberFile(const std::string& path, uint64_t& value);
#endif
