// The target device: reading the BMC's versions, choosing the image for it,
// comparing versions and deciding under the update policy whether the update
// may go ahead.
#include "update/TTargetDevices.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/FirmwareVersion.h"
#include "base/OutsideText.h"
#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"

TTargetDevices* gTargetDevices = nullptr;

namespace {

const uint8_t SelectorFirmware = 0;
const uint8_t SelectorBootLoader = 1;

void PrintDetail(const char* text)
{
    if (gMessenger) gMessenger->Print(levelDetail, "%s", text);
}

// The KCS family reports a silent BMC as not found; the other kinds (the
// network ones and KCS_IO) as a failed version request.
[[nodiscard]] TResult SearchFailureCode(TResult failure)
{
    const uint32_t kind = gConfiguration ? gConfiguration->InterfaceKind() : interfaceKcsDefault;
    const TResult code = IsKcsFamily(kind) ? rcDeviceNotFound : rcGetVersionFailed;
    return HasRetryLimitFlag(failure) ? CombineResultCodes(rcRetryLimitFlag, code) : code;
}

// What each policy makes of a version comparison; AskOperator puts the
// downgrade question (yes goes ahead, no refuses as an older image).
const TResult AskOperator = 0xFFFFFFFFu;
struct TPermissionRow {
    TResult comparison;
    TResult normal;
    TResult downgradeOnly;
    TResult quiet;
};
const TPermissionRow PermissionTable[] = {
    {rcSameVersion, rcSameVersion, rcSameVersion, rcSameVersion},
    {rcImageOlder, AskOperator, rcSuccess, rcImageOlder},
    {rcImageNewer, rcSuccess, rcImageNewer, rcSuccess},
};

} // namespace

[[nodiscard]] TResult CreateTargetDevices()
{
    if (gTargetDevices) return rcSuccess;
    gTargetDevices = new (std::nothrow) TTargetDevices();
    return gTargetDevices ? rcSuccess : rcFailed;
}

[[nodiscard]] TResult DestroyTargetDevices()
{
    delete gTargetDevices;
    gTargetDevices = nullptr;
    return rcSuccess;
}

void TTargetDevices::ResetRecord(TDeviceRecord& record)
{
    record = TDeviceRecord();
}

TResult TTargetDevices::SearchDevices()
{
    TDeviceRecord* record = GetDevice(0);
    if (record) ResetRecord(*record);
    if (gMessenger) gMessenger->Print(levelProgress, "\r   Searching for devices ");
    if (gMessenger) gMessenger->Print(levelProgress, ".");
    if (!record) return rcDeviceNotFound;

    TResult result = rcSuccess;
    if (record->deviceId == BmcDeviceId) {
        const TResult read = ReadDeviceVersion(record);
        if (read == rcSuccess) {
            record->state = DeviceFound;
        } else {
            record->state = DeviceAbsent;
            result = SearchFailureCode(read);
        }
    }
    if (gMessenger) gMessenger->ClearLine(levelStatus);
    return result;
}

TResult TTargetDevices::ReadDeviceVersion(TDeviceRecord* record)
{
    if (!record) {
        PrintDetail("\n   Error on checking one target device (target device buffer error). \n");
        return rcDeviceNotFound;
    }
    // Without the command set there is no way to the BMC, as without a channel.
    if (!commands) return rcInternalError;
    uint8_t firmware[4] = {};
    const TResult result = commands->SendGetFirmwareVersion(SelectorFirmware, firmware);
    if (result != rcSuccess) return result;
    record->fwMajor = firmware[0];
    record->fwMinor = firmware[1];
    record->fwRevisionHigh = firmware[2];
    record->fwRevisionLow = firmware[3];

    uint8_t boot[8] = {};
    if (commands->SendGetFirmwareVersion(SelectorBootLoader, boot) == rcSuccess) {
        memcpy(record->bootMajorVersion, boot, 4);
        memcpy(record->bootMinorVersion, boot + 4, 4);
        record->hasBootVersions = 1;
    } else {
        record->hasBootVersions = 0;
        PrintDetail("\n   Warning! Get u-boot version failed.\n");
    }
    if (record != &device) {
        versionAfter = *record;
        versionAfterRead = true;
    }
    return rcSuccess;
}

TResult TTargetDevices::MatchImageType(TDeviceRecord* record, TImageRecord* images, uint8_t validCount)
{
    PrintDetail("   Process device : ");
    if (!record) {
        PrintDetail("\n   Error on comparing image type (target device buffer error). \n");
        return rcDeviceNotFound;
    }
    if (!images) {
        PrintDetail("\n   Error on comparing image type (firmware image data buffer error). \n");
        return rcBadData;
    }
    if (record->state == DeviceAbsent || validCount == 0) return rcDeviceNotFound;
    for (uint8_t index = 0; index < validCount; ++index) {
        if (gMessenger) {
            gMessenger->Print(levelDetail, "\n   The image type of %s is 0x%X \n",
                              EscapeOutsidePath(images[index].fileName).c_str(),
                              static_cast<unsigned>(images[index].imageType));
        }
        record->imageIndex = index;
        record->state = ImageMatched;
    }
    return rcSuccess;
}

bool TTargetDevices::IsSameVersion(const TDeviceRecord* record, const TImageRecord* image) const
{
    if (!record) {
        PrintDetail("\n   Error on checking if target device has the same firmware version as image file (target "
                    "device buffer error). \n");
        return false;
    }
    if (!image) {
        PrintDetail("\n   Error on checking if target device has the same firmware version as image file "
                    "(firmware image data buffer error). \n");
        return false;
    }
    return CompareFirmwareVersions(FirmwareVersionOf(*record), FirmwareVersionOf(*image)) == 0;
}

bool TTargetDevices::IsDeviceNewer(const TDeviceRecord* record, const TImageRecord* image) const
{
    if (!record) {
        PrintDetail("\n   Error on checking if target device has newer firmware version than image file (target "
                    "device buffer error). \n");
        return false;
    }
    if (!image) {
        PrintDetail("\n   Error on checking if target device has newer firmware version than image file "
                    "(firmware image data buffer error). \n");
        return false;
    }
    return CompareFirmwareVersions(FirmwareVersionOf(*record), FirmwareVersionOf(*image)) > 0;
}

TResult TTargetDevices::CompareVersions(const TDeviceRecord* record, const TImageRecord* image) const
{
    if (!record) {
        PrintDetail("\n   Error on comparing firmware version (target device buffer error). \n");
        return rcFailed;
    }
    if (!image) {
        PrintDetail("\n   Error on comparing firmware version (firmware image data buffer error). \n");
        return rcFailed;
    }
    if (IsSameVersion(record, image)) return rcSameVersion;
    return IsDeviceNewer(record, image) ? rcImageOlder : rcImageNewer;
}

bool TTargetDevices::AskDowngrade(const TDeviceRecord* record, const TImageRecord* image)
{
    if (!record) {
        PrintDetail("\n   Error on asking user if want to do firmware update (target device buffer error). \n");
        return false;
    }
    if (!image) {
        PrintDetail("\n   Error on asking user if want to do firmware update (firmware image data buffer error). \n");
        return false;
    }
    if (!gMessenger) return false;
    const TFirmwareVersion from = FirmwareVersionOf(*record);
    const TFirmwareVersion to = FirmwareVersionOf(*image);
    char question[256];
    snprintf(question, sizeof question, "   Downgrade %s from %u.%u.%u to %u.%u.%u (Y/N)?", record->name,
             static_cast<unsigned>(from.major), static_cast<unsigned>(from.minor), from.revision,
             static_cast<unsigned>(to.major), static_cast<unsigned>(to.minor), to.revision);
    return gMessenger->AskYesNo(levelNormal, question) == 0;
}

TResult TTargetDevices::CheckUpdatePermission(TDeviceRecord* record, TImageRecord* image)
{
    if (!record) {
        PrintDetail("\n   Error on checking firmware update permission (target device buffer error). \n");
        return rcFailed;
    }
    if (!image) {
        PrintDetail("\n   Error on checking firmware update permission (firmware image data buffer error). \n");
        return rcFailed;
    }
    if (record->state != ImageMatched) return rcBadData;
    if (GetUpdatePolicy() == PolicyForce) {
        if (gMessenger) gMessenger->Print(levelNormal, "\r   Force %s firmware update ...\n", "Velmora");
        return rcSuccess;
    }
    const TResult comparison = CompareVersions(record, image);
    for (const TPermissionRow& row : PermissionTable) {
        if (row.comparison != comparison) continue;
        const TResult outcome = GetUpdatePolicy() == PolicyDowngradeOnly ? row.downgradeOnly
                                : GetUpdatePolicy() == PolicyQuiet       ? row.quiet
                                                                         : row.normal;
        if (outcome != AskOperator) return outcome;
        return AskDowngrade(record, image) ? rcSuccess : rcImageOlder;
    }
    return comparison;
}
