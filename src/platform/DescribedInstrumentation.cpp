// Reading the description file and answering from its records; the kinds it
// leaves out are passed to the system's provider.
#include "platform/DescribedInstrumentation.h"

#include <cstring>

#include "platform/FileAccess.h"
#include "platform/KernelRecords.h"

namespace {

const char* const KindLogicalDisk = "logical-disk";
const char* const KindPartition = "partition";
const char* const KindDiskDrive = "disk-drive";
const char* const KindMountedDevice = "mounted-device";
const char* const KindFloppyDrive = "floppy-drive";
const char* const KindFolder = "folder";
const char* const KindFails = "fails";
const char* const Unreadable = "?";

std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

void ReadText(const std::string& field, TProperty<std::string>& property)
{
    if (field != Unreadable) property.Set(field);
}

// A decimal number that fits; anything else is a property that cannot be read.
template <typename T>
void ReadNumber(const std::string& field, TProperty<T>& property)
{
    if (field.empty() || field.size() > 20) return;
    uint64_t number = 0;
    for (char digit : field) {
        if (digit < '0' || digit > '9') return;
        const uint64_t next = number * 10 + static_cast<uint64_t>(digit - '0');
        if (next / 10 != number) return;
        number = next;
    }
    if (number > static_cast<uint64_t>(static_cast<T>(-1))) return;
    property.Set(static_cast<T>(number));
}

} // namespace

TDescribedInstrumentation::TDescribedInstrumentation(const std::string& descriptionPath,
                                                     std::unique_ptr<TInstrumentation> systemProvider)
    : path(descriptionPath), system(std::move(systemProvider))
{
}

uint32_t TDescribedInstrumentation::Open()
{
    failure.clear();
    const uint32_t read = ReadDescription();
    if (read != instrumentOk) return read;
    if (!system) return instrumentOk;
    const uint32_t opened = system->Open();
    systemOpened = opened == instrumentOk;
    return opened;
}

void TDescribedInstrumentation::Close()
{
    if (SystemReady()) system->Close();
    systemOpened = false;
}

uint32_t TDescribedInstrumentation::ReadDescription()
{
    records.clear();
    std::string text, reason;
    const TRecordRead read = ReadRecordFile(path, DescriptionLimit, text, reason);
    if (read != TRecordRead::read) {
        failure = read == TRecordRead::absent ? path + " is not there" : reason;
        failure = "\n   The instrumentation description " + failure + "\n";
        return instrumentFailed;
    }
    for (std::string line : SplitLines(text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = SplitFields(line);
        const std::string kind = fields.front();
        fields.erase(fields.begin());
        records.emplace_back(kind, fields);
    }
    return instrumentOk;
}

bool TDescribedInstrumentation::Describes(const char* kind) const
{
    for (const auto& record : records) {
        if (record.first == kind) return true;
        if (record.first == KindFails && !record.second.empty() && record.second[0] == kind) return true;
    }
    return false;
}

bool TDescribedInstrumentation::Fails(const char* kind)
{
    for (const auto& record : records) {
        if (record.first != KindFails || record.second.empty() || record.second[0] != kind) continue;
        failure = std::string("the description lets every ") + kind + " question fail";
        return true;
    }
    return false;
}

// Records with fewer fields than the kind has are left out.
std::vector<TDescribedInstrumentation::TRecord> TDescribedInstrumentation::RecordsOf(const char* kind,
                                                                                     size_t fields) const
{
    std::vector<TRecord> found;
    for (const auto& record : records) {
        if (record.first == kind && record.second.size() >= fields) found.push_back(record.second);
    }
    return found;
}

bool TDescribedInstrumentation::LookUp(const char* kind, const std::string& key, std::string& value) const
{
    for (const TRecord& record : RecordsOf(kind, 2)) {
        if (record[0] != key) continue;
        value = record[1];
        return true;
    }
    return false;
}

uint32_t TDescribedInstrumentation::ListLogicalDisks(std::vector<TLogicalDisk>& disks)
{
    failure.clear();
    if (!Describes(KindLogicalDisk)) return SystemReady() ? system->ListLogicalDisks(disks) : instrumentMissing;
    if (Fails(KindLogicalDisk)) return instrumentFailed;
    for (const TRecord& record : RecordsOf(KindLogicalDisk, 3)) {
        TLogicalDisk disk;
        ReadText(record[0], disk.deviceId);
        ReadNumber(record[1], disk.size);
        ReadText(record[2], disk.volumeName);
        disks.push_back(disk);
    }
    return instrumentOk;
}

uint32_t TDescribedInstrumentation::FindPartition(const std::string& deviceId, std::string& partition)
{
    failure.clear();
    if (!Describes(KindPartition))
        return SystemReady() ? system->FindPartition(deviceId, partition) : instrumentMissing;
    if (Fails(KindPartition)) return instrumentFailed;
    return LookUp(KindPartition, deviceId, partition) ? instrumentOk : instrumentNothingFound;
}

uint32_t TDescribedInstrumentation::ListPartitionDrives(const std::string& partition, std::vector<TDiskDrive>& drives)
{
    failure.clear();
    if (!Describes(KindDiskDrive))
        return SystemReady() ? system->ListPartitionDrives(partition, drives) : instrumentMissing;
    if (Fails(KindDiskDrive)) return instrumentFailed;
    for (const TRecord& record : RecordsOf(KindDiskDrive, 6)) {
        if (record[0] != partition) continue;
        TDiskDrive drive;
        ReadText(record[1], drive.name);
        ReadText(record[2], drive.pnpDeviceId);
        ReadText(record[3], drive.interfaceType);
        ReadNumber(record[4], drive.totalSectors);
        ReadNumber(record[5], drive.bytesPerSector);
        drives.push_back(drive);
    }
    return instrumentOk;
}

uint32_t TDescribedInstrumentation::ReadMountedDevice(const std::string& deviceId, std::string& text)
{
    failure.clear();
    if (!Describes(KindMountedDevice))
        return SystemReady() ? system->ReadMountedDevice(deviceId, text) : instrumentMissing;
    if (Fails(KindMountedDevice)) return instrumentFailed;
    if (LookUp(KindMountedDevice, deviceId, text)) return instrumentOk;
    // As the registry answers for a drive it holds no value of.
    failure = "no mounted-device value for " + deviceId;
    return instrumentFailed;
}

uint32_t TDescribedInstrumentation::ListFloppyDrives(std::vector<TFloppyDrive>& drives)
{
    failure.clear();
    if (!Describes(KindFloppyDrive)) return SystemReady() ? system->ListFloppyDrives(drives) : instrumentMissing;
    if (Fails(KindFloppyDrive)) return instrumentFailed;
    for (const TRecord& record : RecordsOf(KindFloppyDrive, 2)) {
        TFloppyDrive drive;
        ReadText(record[0], drive.name);
        ReadText(record[1], drive.pnpDeviceId);
        drives.push_back(drive);
    }
    return instrumentOk;
}

uint32_t TDescribedInstrumentation::AttachFolder(const std::string& deviceId, std::string& folder)
{
    failure.clear();
    folderFromSystem = false;
    if (!Describes(KindFolder)) {
        if (!SystemReady()) return instrumentMissing;
        folderFromSystem = true;
        return system->AttachFolder(deviceId, folder);
    }
    if (Fails(KindFolder)) return instrumentFailed;
    return LookUp(KindFolder, deviceId, folder) ? instrumentOk : instrumentFailed;
}

void TDescribedInstrumentation::ReleaseFolder()
{
    if (folderFromSystem && system) system->ReleaseFolder();
    folderFromSystem = false;
}

std::string TDescribedInstrumentation::FailureReason() const
{
    if (!failure.empty()) return failure;
    return system ? system->FailureReason() : std::string();
}
