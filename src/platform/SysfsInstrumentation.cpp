// The Linux provider: logical disks from the mount table, labels from udev,
// partitions, disk drives and buses from sysfs, all under one root folder.
// A labelled disk that nothing has mounted is listed too, by its device node,
// and mounted privately when the copy needs a folder.
#ifndef _WIN32
#include "platform/SysfsInstrumentation.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/FileAccess.h"
#include "platform/KernelRecords.h"

namespace fs = std::filesystem;

namespace {

const char* const DiskInterfaceClass = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Entries of a folder by name, sorted; empty when the folder is not there.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TSysfsInstrumentation::TSysfsInstrumentation(const std::string& rootFolder, TMountSeam& seam)
    : root(rootFolder.empty() ? "/" : rootFolder), mountSeam(seam)
{
}

TSysfsInstrumentation::~TSysfsInstrumentation()
{
    ReleaseFolder();
}

std::string TSysfsInstrumentation::Under(const std::string& path) const
{
    return (fs::path(root) / path).string();
}

// False when the record is absent or refused; a refusal is noted.
bool TSysfsInstrumentation::ReadRecordLines(const std::string& path, size_t limit,
                                            std::vector<std::string>& lines) const
{
    std::string text, reason;
    const TRecordRead read = ReadRecordFile(path, limit, text, reason);
    if (read == TRecordRead::refused) NoteFailure(failure, reason);
    lines = SplitLines(text);
    return read == TRecordRead::read;
}

bool TSysfsInstrumentation::ResolveNoting(const std::string& device, TBlockDevice& block) const
{
    const bool resolved = ResolveBlockDevice(root, device, block);
    if (!block.failure.empty()) NoteFailure(failure, block.failure);
    return resolved && block.failure.empty();
}

std::string TSysfsInstrumentation::VolumeLabel(const std::string& device, bool& found) const
{
    found = false;
    std::string label;
    std::vector<std::string> record;
    if (ReadRecordLines(Under("run/udev/data/b" + device), UdevRecordLimit, record) &&
        FindUdevProperty(record, "ID_FS_LABEL_ENC", label)) {
        found = true;
        return DecodeHexEscapes(label);
    }
    TBlockDevice block;
    if (!ResolveNoting(device, block)) return "";
    const fs::path labels = Under("dev/disk/by-label");
    for (const std::string& entry : FolderEntries(labels)) {
        std::error_code error;
        const std::string target = fs::read_symlink(labels / entry, error).string();
        if (!error && (target == block.name || EndsWith(target, "/" + block.name))) {
            found = true;
            return DecodeHexEscapes(entry);
        }
    }
    return "";
}

std::string TSysfsInstrumentation::FilesystemType(const std::string& device) const
{
    std::string type;
    std::vector<std::string> record;
    if (ReadRecordLines(Under("run/udev/data/b" + device), UdevRecordLimit, record))
        FindUdevProperty(record, "ID_FS_TYPE", type);
    return type;
}

TLogicalDisk TSysfsInstrumentation::DescribeDisk(const std::string& deviceId, const std::string& device) const
{
    TLogicalDisk disk;
    disk.deviceId.Set(deviceId);
    uint64_t sectors = 0;
    const std::string sizeFile = Under("sys/dev/block/" + device + "/size");
    if (ReadNumberFile(sizeFile, sectors, failure)) {
        if (sectors <= UINT64_MAX / 512) disk.size.Set(sectors * 512);
        else NoteFailure(failure, sizeFile + " holds more sectors than 64 bits of bytes count");
    }
    bool found = false;
    disk.volumeName.Set(VolumeLabel(device, found));
    return disk;
}

uint32_t TSysfsInstrumentation::ListLogicalDisks(std::vector<TLogicalDisk>& disks)
{
    disks.clear();
    known.clear();
    failure.clear();
    const std::string tablePath = Under("proc/self/mountinfo");
    std::vector<std::string> table;
    if (!ReadRecordLines(tablePath, MountTableLimit, table)) {
        NoteFailure(failure, tablePath + " is not there");
        return instrumentFailed;
    }
    std::set<std::string> seen;
    ListMountedDisks(table, seen, disks);
    ListUnmountedDisks(seen, disks);
    if (failure.empty()) return instrumentOk;
    // Half a listing could pick the wrong disk: none at all.
    disks.clear();
    known.clear();
    return instrumentFailed;
}

// A private mount of an older run that ended without unmounting (killed):
// its folder holds a partial image on the disk the BMC controls, so it is
// taken away, never listed as a disk.
void TSysfsInstrumentation::RemoveLeftoverMount(const std::string& folder)
{
    (void)mountSeam.Unmount(folder);
    RemoveFolder(folder);
}

void TSysfsInstrumentation::ListMountedDisks(const std::vector<std::string>& table, std::set<std::string>& seen,
                                             std::vector<TLogicalDisk>& disks)
{
    for (const std::string& line : table) {
        TMountLine mount;
        std::error_code error;
        if (!ParseMountLine(line, mount)) continue;
        if (IsPrivateFolderName(mount.mountPoint)) {
            if (mount.mountPoint != mountedFolder) RemoveLeftoverMount(mount.mountPoint);
            continue;
        }
        if (seen.count(mount.device)) continue;
        if (!fs::exists(Under("sys/dev/block/" + mount.device), error)) continue;
        // A bind mount of a sub-folder is not the disk's top folder.
        if (mount.root != "/") continue;
        seen.insert(mount.device);
        if (known.count(mount.mountPoint)) continue;
        known[mount.mountPoint] = TKnownDisk{mount.device, true};
        disks.push_back(DescribeDisk(mount.mountPoint, mount.device));
    }
}

// Labelled disks that nothing mounted (a server without an automounter),
// by their device nodes under the root.
void TSysfsInstrumentation::ListUnmountedDisks(const std::set<std::string>& seen, std::vector<TLogicalDisk>& disks)
{
    for (const std::string& device : FolderEntries(Under("sys/dev/block"))) {
        bool labelled = false;
        TBlockDevice block;
        if (seen.count(device) || !ResolveNoting(device, block)) continue;
        VolumeLabel(device, labelled);
        const std::string node = Under("dev/" + block.name);
        std::error_code error;
        if (!labelled || !fs::exists(node, error) || known.count(node)) continue;
        known[node] = TKnownDisk{device, false};
        disks.push_back(DescribeDisk(node, device));
    }
}

bool TSysfsInstrumentation::LookUp(const std::string& deviceId, TKnownDisk& disk) const
{
    const auto found = known.find(deviceId);
    if (found == known.end()) return false;
    disk = found->second;
    return true;
}

uint32_t TSysfsInstrumentation::FindPartition(const std::string& deviceId, std::string& partition)
{
    TKnownDisk disk;
    if (!LookUp(deviceId, disk)) return instrumentNothingFound;
    partition = disk.device;
    return instrumentOk;
}

uint32_t TSysfsInstrumentation::ListPartitionDrives(const std::string& partition, std::vector<TDiskDrive>& drives)
{
    drives.clear();
    failure.clear();
    TBlockDevice block;
    if (!ResolveNoting(partition, block)) return instrumentFailed;
    TDiskDrive drive;
    drive.name.Set("/dev/" + block.diskName);
    drive.pnpDeviceId.Set(block.pnpDeviceId);
    drive.interfaceType.Set(block.bus);
    uint64_t bytesPerSector = 0, size = 0;
    if (ReadNumberFile(Under("sys/block/" + block.diskName + "/queue/logical_block_size"), bytesPerSector, failure) &&
        bytesPerSector > 0 && bytesPerSector <= 0xFFFFFFFFu) {
        drive.bytesPerSector.Set(static_cast<uint32_t>(bytesPerSector));
        if (ReadNumberFile((fs::path(block.diskPath) / "size").string(), size, failure) && size <= UINT64_MAX / 512)
            drive.totalSectors.Set(size * 512 / bytesPerSector);
    }
    if (!failure.empty()) return instrumentFailed;
    drives.push_back(drive);
    return instrumentOk;
}

uint32_t TSysfsInstrumentation::ReadMountedDevice(const std::string& deviceId, std::string& text)
{
    TKnownDisk disk;
    TBlockDevice block;
    failure.clear();
    if (!LookUp(deviceId, disk) || !ResolveNoting(disk.device, block)) return instrumentFailed;
    std::string path = block.pnpDeviceId;
    std::replace(path.begin(), path.end(), '\\', '#');
    text = "\\??\\" + path + DiskInterfaceClass;
    return instrumentOk;
}

uint32_t TSysfsInstrumentation::ListFloppyDrives(std::vector<TFloppyDrive>& drives)
{
    drives.clear();
    failure.clear();
    std::set<std::string> disks;
    for (const std::string& device : FolderEntries(Under("sys/dev/block"))) {
        TBlockDevice block;
        if (!ResolveNoting(device, block) || !block.floppyType || !disks.insert(block.diskName).second) continue;
        TFloppyDrive drive;
        drive.name.Set("/dev/" + block.diskName);
        drive.pnpDeviceId.Set(block.pnpDeviceId);
        drives.push_back(drive);
    }
    if (failure.empty()) return instrumentOk;
    drives.clear();
    return instrumentFailed;
}

uint32_t TSysfsInstrumentation::AttachFolder(const std::string& deviceId, std::string& folder)
{
    ReleaseFolder();
    failure.clear();
    TKnownDisk disk;
    if (!LookUp(deviceId, disk)) return instrumentMissing;
    if (disk.mounted) {
        // The mount point itself, never a link that leads somewhere else.
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(deviceId, error))) return instrumentFailed;
        folder = deviceId;
        return instrumentOk;
    }
    const std::string made = MakePrivateFolder();
    if (made.empty()) return instrumentFailed;
    std::vector<std::string> types;
    const std::string udevType = FilesystemType(disk.device);
    if (!udevType.empty()) types.push_back(udevType);
    else {
        std::vector<std::string> filesystems;
        (void)ReadRecordLines(Under("proc/filesystems"), UdevRecordLimit, filesystems);
        for (const std::string& line : filesystems) {
            const std::string type = TrimAndJoin(line);
            if (!type.empty() && line.compare(0, 5, "nodev") != 0) types.push_back(type);
        }
    }
    for (const std::string& type : types) {
        if (mountSeam.Mount(deviceId, made, type)) {
            mountedFolder = made;
            folder = made;
            return instrumentOk;
        }
    }
    RemoveFolder(made);
    return instrumentFailed;
}

void TSysfsInstrumentation::ReleaseFolder()
{
    if (mountedFolder.empty()) return;
    mountSeam.Unmount(mountedFolder);
    RemoveFolder(mountedFolder);
    mountedFolder.clear();
}

std::unique_ptr<TInstrumentation> CreateSystemInstrumentation()
{
    const char* sysroot = getenv("TARVIK_SYSROOT");
    return std::make_unique<TSysfsInstrumentation>(sysroot && *sysroot ? sysroot : "/", SystemMountSeam());
}
#endif
