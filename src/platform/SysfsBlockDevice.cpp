// Walking a block device's resolved sysfs path: partition to disk, and the
// bus folders above the disk that tell USB from other buses.
#ifndef _WIN32
#include "platform/SysfsBlockDevice.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "platform/FileAccess.h"
#include "platform/KernelRecords.h"

namespace fs = std::filesystem;

namespace {

bool AllDigits(const std::string& text, size_t from, size_t to)
{
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// usb1, usb2: a USB bus (its root hub).
bool IsUsbBusFolder(const std::string& name)
{
    return name.compare(0, 3, "usb") == 0 && AllDigits(name, 3, name.size());
}

// B-P[.P...]: a USB device below a root hub.
bool IsUsbDeviceFolder(const std::string& name)
{
    const size_t dash = name.find('-');
    if (dash == std::string::npos || !AllDigits(name, 0, dash)) return false;
    size_t from = dash + 1;
    while (true) {
        const size_t dot = name.find('.', from);
        const size_t to = dot == std::string::npos ? name.size() : dot;
        if (!AllDigits(name, from, to)) return false;
        if (dot == std::string::npos) return true;
        from = dot + 1;
    }
}

// B-P[.P...]:C.I: one interface of a USB device.
bool IsUsbInterfaceFolder(const std::string& name)
{
    const size_t colon = name.find(':');
    return colon != std::string::npos && IsUsbDeviceFolder(name.substr(0, colon));
}

bool HasPrefixNumber(const std::string& name, const char* prefix)
{
    const std::string start(prefix);
    return name.compare(0, start.size(), start) == 0 && AllDigits(name, start.size(), name.size());
}

std::string ReadTrimmed(const fs::path& path, std::string& failure)
{
    std::string line;
    if (!ReadFirstLine(path.string(), line, failure)) return "";
    return TrimAndJoin(line);
}

std::string UsbPnpDeviceId(TBlockDevice& block, const std::string& serial)
{
    const fs::path device = fs::path(block.diskPath) / "device";
    std::string& failure = block.failure;
    return std::string("USBSTOR\\") + (block.floppyType ? "SFLOPPY" : "DISK") + "&VEN_" +
           ReadTrimmed(device / "vendor", failure) + "&PROD_" + ReadTrimmed(device / "model", failure) + "&REV_" +
           ReadTrimmed(device / "rev", failure) + "\\" + serial + "&0";
}

// Fills the bus fields from the folders the disk's path runs through.
// Only the folders below the root's sys/ count, never those the root sits in.
void DescribeBus(TBlockDevice& block, const fs::path& sysFolder)
{
    std::vector<fs::path> folders;
    for (fs::path at = block.diskPath; at != sysFolder && at.has_relative_path() && at != at.parent_path();
         at = at.parent_path())
        folders.push_back(at);
    bool interfaceSeen = false;
    std::string serial;
    bool ata = false, scsi = false;
    for (const fs::path& folder : folders) {
        const std::string name = folder.filename().string();
        if (IsUsbBusFolder(name)) block.onUsb = true;
        if (HasPrefixNumber(name, "ata")) ata = true;
        if (HasPrefixNumber(name, "host")) scsi = true;
        std::string subclass;
        if (!block.onUsb && !interfaceSeen && IsUsbInterfaceFolder(name)) {
            interfaceSeen = true;
            if (ReadFirstLine((folder / "bInterfaceSubClass").string(), subclass, block.failure))
                block.floppyType = TrimAndJoin(subclass) == "04";
        }
        // The device nearest the disk owns the serial; a device without a
        // serial string has no such file, and then the serial stays empty.
        if (!block.onUsb && serial.empty() && IsUsbDeviceFolder(name))
            serial = ReadTrimmed(folder / "serial", block.failure);
    }
    if (block.onUsb) {
        block.bus = "USB";
        block.pnpDeviceId = UsbPnpDeviceId(block, serial);
        return;
    }
    block.floppyType = false;
    block.bus = ata ? "IDE" : scsi ? "SCSI" : "";
    const fs::path device = fs::path(block.diskPath) / "device";
    block.pnpDeviceId = (block.bus.empty() ? std::string("STORAGE") : block.bus) + "\\DISK&VEN_" +
                        ReadTrimmed(device / "vendor", block.failure) + "&PROD_" +
                        ReadTrimmed(device / "model", block.failure) + "\\" + block.diskName;
}

} // namespace

void NoteFailure(std::string& failure, const std::string& reason)
{
    if (failure.empty()) failure = reason;
}

bool ReadFirstLine(const std::string& path, std::string& line, std::string& failure)
{
    std::string text, reason;
    const TRecordRead read = ReadRecordFile(path, SysfsAttributeLimit, text, reason);
    if (read == TRecordRead::refused) NoteFailure(failure, reason);
    if (read != TRecordRead::read) return false;
    line = text.substr(0, text.find('\n'));
    return true;
}

bool ReadNumberFile(const std::string& path, uint64_t& value, std::string& failure)
{
    std::string line;
    if (!ReadFirstLine(path, line, failure)) return false;
    if (ParseDecimalNumber(TrimAndJoin(line), value)) return true;
    NoteFailure(failure, path + " holds no number of 64 bits");
    return false;
}

bool ResolveBlockDevice(const std::string& root, const std::string& device, TBlockDevice& block)
{
    std::error_code error;
    const fs::path link = fs::path(root) / "sys/dev/block" / device;
    const fs::path resolved = fs::canonical(link, error);
    if (error) return false;
    block = TBlockDevice();
    block.name = resolved.filename().string();
    block.partition = fs::exists(resolved / "partition", error);
    const fs::path disk = block.partition ? resolved.parent_path() : resolved;
    block.diskName = disk.filename().string();
    block.diskPath = disk.string();
    DescribeBus(block, fs::canonical(fs::path(root) / "sys", error));
    return true;
}
#endif
