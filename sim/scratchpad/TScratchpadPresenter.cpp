// Writing and removing the virtual disk's tree. The layout follows a real
// machine: sys/dev/block/MAJ:MIN links into sys/devices/.../block/<disk>/
// <partition>, the disk's device link to its SCSI device with vendor, model
// and revision, the USB device folder with its serial above it.
#include "TScratchpadPresenter.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// The names and numbers of one disk, from which WriteDisk and WriteMountTable build their paths.
// The folder members are relative to sys/ and have no slash at either end.
struct TScratchpadPresenter::TDiskLayout {
    std::string disk;        // sdx
    std::string diskNumbers; // 8:80
    std::string partNumbers; // 8:81
    std::string busPath;     // devices/... up to the SCSI device
    std::string scsiDevice;  // 6:0:0:0
    std::string usbDevice;   // devices/... of the USB device (empty: not on USB)
    std::string usbInterface;
    std::string serial;
    std::string topFolder; // the first folder below sys/devices that is ours
    bool partitioned = true;

    std::string Partition() const { return disk + "1"; }
    std::string DiskFolder() const { return busPath + "/block/" + disk; }
    // The three Device methods name what carries the file system: with a partition
    // .../block/sdx/sdx1, 8:81 and sdx1, without one the whole disk, .../block/sdx, 8:80 and sdx.
    std::string DeviceFolder() const { return partitioned ? DiskFolder() + "/" + Partition() : DiskFolder(); }
    std::string DeviceNumbers() const { return partitioned ? partNumbers : diskNumbers; }
    std::string DeviceName() const { return partitioned ? Partition() : disk; }
};

namespace {

// Creates the parent folders first, so callers can write the tree in any order, and replaces
// earlier content.
void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream file(path, std::ios::trunc);
    file << text;
}

void MakeLink(const std::string& path, const std::string& target)
{
    fs::create_directories(fs::path(path).parent_path());
    std::error_code error;
    // create_symlink fails when the path exists, so an old link goes first; remove takes the link
    // itself, not its target. Errors of both calls are dropped.
    fs::remove(path, error);
    fs::create_symlink(target, path, error);
}

// The mount table writes blanks, tabs, line ends and backslashes as \NNN.
std::string EscapeMountPath(const std::string& path)
{
    std::string escaped;
    for (char c : path) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char code[8];
            // A blank becomes \040. The code is four characters and a terminator, so it fits the
            // buffer.
            std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// udev writes a label's unsafe bytes as \xNN.
std::string EscapeLabel(const std::string& label)
{
    std::string escaped;
    for (char c : label) {
        // Through unsigned char, since isalnum is undefined for negative values and a byte from
        // 0x80 up would print sign-extended. The label "my disk" becomes my\x20disk.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (isalnum(byte) || c == '-' || c == '_' || c == '.') {
            escaped += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            escaped += code;
        }
    }
    return escaped;
}

} // namespace

// Builds the folder chain from the PCI function down to the SCSI device. For sdx, busPath is
// devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host6/target6:0:0/6:0:0:0.
TScratchpadPresenter::TDiskLayout TScratchpadPresenter::UsbLayout(const TUsbPlace& place)
{
    TDiskLayout layout;
    layout.disk = place.disk;
    layout.diskNumbers = place.diskNumbers;
    layout.partNumbers = place.partNumbers;
    layout.topFolder = std::string("devices/pci0000:00/0000:00:") + place.pciFunction;
    layout.usbDevice = layout.topFolder + "/usb" + place.bus + "/" + place.port;
    layout.usbInterface = layout.usbDevice + "/" + place.port + ":1.0";
    layout.scsiDevice = std::string(place.host) + ":0:0:0";
    layout.busPath = layout.usbInterface + "/host" + place.host + "/target" + place.host + ":0:0/" + layout.scsiDevice;
    layout.serial = place.serial;
    return layout;
}

// The faults are kept by reference: the caller's object must outlive the presenter, and a change
// to it counts at the next Request or Tick.
TScratchpadPresenter::TScratchpadPresenter(const std::string& sysroot, const std::string& fileName,
                                           const TDiskFaults& diskFaults)
    : root(sysroot), imageFileName(fileName), faults(diskFaults)
{
    // A host without the disk still has its mount table.
    WriteMountTable({});
}

TScratchpadPresenter::~TScratchpadPresenter()
{
    Remove();
}

std::string TScratchpadPresenter::At(const std::string& path) const
{
    return root + "/" + path;
}

// Notes a path, given relative to the root, for Remove to delete. Whatever is written outside an
// already noted folder needs its own entry, or it stays behind.
void TScratchpadPresenter::Remember(const std::string& path)
{
    created.push_back(At(path));
}

std::string TScratchpadPresenter::MountFolder() const
{
    return At("media/bmc-scratchpad");
}

void TScratchpadPresenter::Request(uint64_t reservedBytes, uint64_t nowMs)
{
    // A repeated request changes neither size nor due time; Remove must come before a new one
    // counts.
    if (requested) return;
    requested = true;
    requestedBytes = reservedBytes;
    // With lateMs 5000 and a request at 1000 the disk is due at 6000, and a Tick at 5999 still
    // does nothing. With lateMs 0 the Tick below presents it at once.
    dueMs = nowMs + faults.lateMs;
    Tick(nowMs);
}

void TScratchpadPresenter::Tick(uint64_t nowMs)
{
    // Once present is set, further Ticks do nothing, so the tree is written once per request.
    if (!requested || present || faults.never || nowMs < dueMs) return;
    // The BMC's own disk first, as the host enumerates it.
    TDiskLayout first = UsbLayout({"sdx", "8:80", "8:81", "14.0", "1", "1-3", "6", "BMCSIM0001"});
    first.partitioned = !faults.floppyType;
    if (faults.notOnUsb) {
        first.topFolder = "devices/pci0000:00/0000:00:1f.2";
        first.busPath = first.topFolder + "/ata3/host2/target2:0:0/2:0:0:0";
        first.scsiDevice = "2:0:0:0";
        // An empty usbDevice is what makes WriteDisk leave out the serial and interface files and
        // record the bus as ata.
        first.usbDevice.clear();
        first.usbInterface.clear();
    }
    std::vector<TDiskLayout> disks{first};
    if (faults.secondDisk) disks.push_back(UsbLayout({"sdy", "8:96", "8:97", "1d.0", "2", "2-4", "7", "OTHERDISK02"}));
    const uint64_t bytes = DiskBytes(faults, requestedBytes);
    // The order matters: the first disk written gets the by-label link, and the mount table
    // creates and notes the mount folder before the contents go into it.
    for (const TDiskLayout& disk : disks) WriteDisk(disk, bytes);
    WriteMountTable(disks);
    WriteContents(MountFolder());
    present = true;
}

void TScratchpadPresenter::WriteDisk(const TDiskLayout& disk, uint64_t bytes)
{
    // The size file counts 512-byte sectors: 66060288 bytes are written as 129024.
    const std::string sectors = std::to_string(bytes / 512) + "\n";
    const std::string sys = At("sys/");
    // Removing the top folder takes everything below it along, so just the links and records
    // outside it are noted separately further down.
    Remember("sys/" + disk.topFolder);
    WriteText(sys + disk.busPath + "/vendor", "Velmora \n");
    WriteText(sys + disk.busPath + "/model", "Virtual Disk    \n");
    WriteText(sys + disk.busPath + "/rev", "1.00\n");
    if (!disk.usbDevice.empty()) {
        WriteText(sys + disk.usbDevice + "/serial", disk.serial + "\n");
        WriteText(sys + disk.usbInterface + "/bInterfaceSubClass", disk.partitioned ? "06\n" : "04\n");
    }
    WriteText(sys + disk.DiskFolder() + "/size", sectors);
    WriteText(sys + disk.DiskFolder() + "/dev", disk.diskNumbers + "\n");
    WriteText(sys + disk.DiskFolder() + "/queue/logical_block_size", "512\n");
    // The link lies in <SCSI device>/block/<disk>, so three steps up lead to the target folder,
    // and the SCSI device's name leads back down.
    MakeLink(sys + disk.DiskFolder() + "/device", "../../../" + disk.scsiDevice);
    if (disk.partitioned) {
        WriteText(sys + disk.DeviceFolder() + "/partition", "1\n");
        WriteText(sys + disk.DeviceFolder() + "/size", sectors);
        WriteText(sys + disk.DeviceFolder() + "/dev", disk.partNumbers + "\n");
        // From sys/dev/block two steps up reach sys, where DeviceFolder starts; the link in
        // sys/block below needs one step.
        MakeLink(sys + "dev/block/" + disk.partNumbers, "../../" + disk.DeviceFolder());
        Remember("sys/dev/block/" + disk.partNumbers);
    }
    MakeLink(sys + "dev/block/" + disk.diskNumbers, "../../" + disk.DiskFolder());
    MakeLink(sys + "block/" + disk.disk, "../" + disk.DiskFolder());
    Remember("sys/dev/block/" + disk.diskNumbers);
    Remember("sys/block/" + disk.disk);

    // The record belongs to the device with the file system: b8:81 with a partition, b8:80 for the
    // floppy type.
    const std::string record = "run/udev/data/b" + disk.DeviceNumbers();
    WriteText(At(record), "E:ID_FS_LABEL=" + faults.label + "\nE:ID_FS_LABEL_ENC=" + EscapeLabel(faults.label) +
                              "\nE:ID_FS_TYPE=vfat\nE:ID_BUS=" + (disk.usbDevice.empty() ? "ata" : "usb") + "\n");
    Remember(record);
    // udev keeps one link per label: the first disk's.
    const std::string byLabel = "dev/disk/by-label/" + EscapeLabel(faults.label);
    // symlink_status looks at the link itself. Its target, a node such as dev/sdx1, is not created
    // here, so a check that followed the link would find nothing and let the second disk take the
    // link over.
    if (!fs::exists(fs::symlink_status(At(byLabel)))) {
        MakeLink(At(byLabel), "../../" + disk.DeviceName());
        Remember(byLabel);
    }
}

void TScratchpadPresenter::WriteMountTable(const std::vector<TDiskLayout>& disks)
{
    // The root mount has the id 22, which the disks' lines name as their parent; their own ids
    // count up from 40.
    std::string table = "22 1 0:21 / / rw,relatime - overlay overlay rw\n";
    int id = 40;
    for (const TDiskLayout& disk : disks) {
        const std::string folder = disk.disk == "sdx" ? MountFolder() : At("media/other-" + disk.disk);
        fs::create_directories(folder);
        // The folder already starts with the root, and Remember puts the root in front again, so
        // it is cut off here.
        Remember(fs::path(folder).lexically_relative(root).string());
        table += std::to_string(id++) + " 22 " + disk.DeviceNumbers() + " / " + EscapeMountPath(folder) +
                 " rw,nosuid,nodev,relatime - vfat /dev/" + disk.DeviceName() + " rw\n";
    }
    // The table is rewritten whole, so a call without disks is enough to drop their lines.
    WriteText(At("proc/self/mountinfo"), table);
}

void TScratchpadPresenter::WriteContents(const std::string& folder)
{
    if (faults.leftovers) {
        WriteText(folder + "/old_fw.bin", "an image of an earlier update\n");
        // The write permission goes after the text is in, since a read-only file could not be
        // opened for writing by an ordinary user.
        fs::permissions(folder + "/old_fw.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        WriteText(folder + "/logs/keep.txt", "kept\n");
    }
    // A folder under the image's own name makes opening that path as a file for writing fail.
    if (faults.copyFails) fs::create_directories(folder + "/" + imageFileName);
}

void TScratchpadPresenter::Remove()
{
    // Newest first, so the mount folders go before the sysfs trees. Errors are ignored: a path
    // already gone does not stop the rest.
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        std::error_code error;
        fs::remove_all(*it, error);
    }
    created.clear();
    // Without a presented disk the table still has its bare form from the constructor or the last
    // removal.
    if (present) WriteMountTable({});
    // Clearing both flags lets the next Request present a new disk.
    requested = false;
    present = false;
}
