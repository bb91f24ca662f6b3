// No header of its own: part of TScratchpadDisk (scratchpad/TScratchpadDisk.h).
// The members that find the scratchpad: the logical disk labelled "scrtch",
// large enough for the image, on a USB disk drive or a USB floppy-type
// drive, first in the provider's order.
#include <cctype>
#include <vector>

#include "output/TMessenger.h"
#include "platform/Formats.h"
#include "scratchpad/ShownText.h"
#include "scratchpad/TScratchpadDisk.h"

namespace {

const char* const ExpectedLabel = "scrtch";

std::string ToUpperCopy(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return ToUpperCopy(a) == ToUpperCopy(b);
}

// The machine's texts only ever as escaped arguments.
void PrintPath(const char* format, const std::string& text)
{
    gMessenger->Print(levelDetail, format, ShownPath(text).c_str());
}

void PrintName(const char* format, const std::string& text)
{
    gMessenger->Print(levelDetail, format, ShownName(text).c_str());
}

} // namespace

TResult ExtractDeviceId(const std::string& text, std::string& identifier)
{
    if (text.size() < 5) return rcScratchpadSearch53;
    const size_t brace = text.find('{');
    const size_t end = brace == std::string::npos ? text.size() : brace;
    // Drop the four leading characters (\??\) and the one before "{".
    identifier = end >= 5 ? text.substr(4, end - 1 - 4) : std::string();
    for (char& c : identifier)
        if (c == '#') c = '\\';
    return rcSuccess;
}

TResult TScratchpadDisk::FindUsbDisk()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n     Finding USB disk...\n");
    return SearchDisk();
}

TResult TScratchpadDisk::SearchDisk()
{
    if (!gMessenger) return rcInternalError;
    diskName.clear();
    driveName.clear();
    totalSectors = 0;
    bytesPerSector = 0;
    std::vector<TLogicalDisk> disks;
    if (!instrumentation || !opened) return rcComWmiFailed;
    if (instrumentation->ListLogicalDisks(disks) != instrumentOk) {
        ReportProviderFailure();
        return rcComWmiFailed;
    }
    for (const TLogicalDisk& disk : disks) {
        if (CheckDisk(disk) != rcSuccess) continue;
        driveName = disk.deviceId.value;
        PrintPath("       Disk %s is matched\n", driveName);
        return rcSuccess;
    }
    return rcScratchpadNotFound;
}

// 0 when the disk passes every test; its lines are printed on the way.
TResult TScratchpadDisk::CheckDisk(const TLogicalDisk& disk)
{
    if (disk.deviceId.result || disk.size.result || disk.volumeName.result) return rcFailed;
    const std::string& id = disk.deviceId.value;
    PrintPath("     Checking Disk %s...\n", id);
    PrintName("       Expected volume name = scrtch, device volume name = %s\n", disk.volumeName.value);
    gMessenger->Print(levelDetail, "       Expected minimum size = %lu bytes; device size = " TARVIK_FMT_U64 " bytes\n",
                      static_cast<unsigned long>(minimumSize), static_cast<uint64_t>(disk.size.value));
    if (!SameIgnoringCase(disk.volumeName.value, ExpectedLabel) || disk.size.value < minimumSize) {
        PrintPath("       Disk %s is not matched\n", id);
        return rcFailed;
    }
    if (IsUsbDisk(id) == rcSuccess || IsUsbFloppy(id) == rcSuccess) return rcSuccess;
    PrintPath("       Disk %s is not a USB device.\n", id);
    return rcFailed;
}

TResult TScratchpadDisk::IsUsbDisk(const std::string& drive)
{
    std::string partition;
    const uint32_t found = instrumentation->FindPartition(drive, partition);
    if (found != instrumentOk) return found;
    std::vector<TDiskDrive> drives;
    if (instrumentation->ListPartitionDrives(partition, drives) != instrumentOk) {
        ReportProviderFailure();
        return rcComWmiFailed;
    }
    TResult result = rcFailed;
    for (const TDiskDrive& d : drives) {
        if (d.name.result || d.pnpDeviceId.result || d.interfaceType.result || d.totalSectors.result ||
            d.bytesPerSector.result)
            continue;
        PrintPath("       Device Name      : %s\n", d.name.value);
        PrintName("       Interface Type   : %s\n", d.interfaceType.value);
        PrintPath("       PNP Device ID    : %s\n", d.pnpDeviceId.value);
        gMessenger->Print(levelDetail, "       Total Sectors    : " TARVIK_FMT_U64 "\n",
                          static_cast<uint64_t>(d.totalSectors.value));
        gMessenger->Print(levelDetail, "       Bytes Per Sector : %u\n", static_cast<unsigned>(d.bytesPerSector.value));
        if (d.interfaceType.value == "USB" && d.pnpDeviceId.value.find("USBSTOR\\DISK") != std::string::npos) {
            diskName = d.name.value.substr(0, MaxDiskNameLength);
            totalSectors = static_cast<uint32_t>(d.totalSectors.value);
            bytesPerSector = d.bytesPerSector.value;
            return rcSuccess;
        }
        result = rcFailed;
    }
    return result;
}

TResult TScratchpadDisk::IsUsbFloppy(const std::string& drive)
{
    std::string text;
    const uint32_t read = instrumentation->ReadMountedDevice(drive, text);
    if (read != instrumentOk) {
        ReportProviderFailure();
        return read;
    }
    std::string identifier;
    const TResult extracted = ExtractDeviceId(text, identifier);
    if (extracted != rcSuccess) return extracted;
    PrintPath("       PNP Device ID    : %s\n", identifier);
    identifier = ToUpperCopy(identifier);
    if (identifier.find("USBSTOR\\SFLOPPY") == std::string::npos) return rcFailed;
    return FindFloppyDrive(identifier);
}

TResult TScratchpadDisk::FindFloppyDrive(const std::string& identifier)
{
    std::vector<TFloppyDrive> drives;
    if (instrumentation->ListFloppyDrives(drives) != instrumentOk) {
        ReportProviderFailure();
        return rcComWmiFailed;
    }
    for (const TFloppyDrive& drive : drives) {
        if (drive.name.result || drive.pnpDeviceId.result) continue;
        if (!SameIgnoringCase(drive.pnpDeviceId.value, identifier)) continue;
        diskName = drive.name.value.substr(0, MaxDiskNameLength);
        PrintPath("       Device Name      : %s\n", diskName);
        return rcSuccess;
    }
    return rcFailed;
}

// What the provider could say about a failed question: the record that
// could not be read (a FIFO, an oversized file, a number beyond 64 bits).
void TScratchpadDisk::ReportProviderFailure()
{
    const std::string reason = instrumentation ? instrumentation->FailureReason() : std::string();
    if (!reason.empty()) PrintPath("       Disk search failed: %s\n", reason);
}
