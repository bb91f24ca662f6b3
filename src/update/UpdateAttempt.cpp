// Start of an update attempt: a fresh task, an empty device record that
// only carries the device's display name, and the checks of its input.
#include "update/UpdateAttempt.h"

#include <cstring>

#include "base/TextValues.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"

void ClearDeviceRecord(TDeviceRecord& record)
{
    record.imageIndex = 0;
    record.deviceId = 0;
    record.state = DeviceAbsent;
    memset(record.name, 0, sizeof record.name);
    record.fwMajor = 0;
    record.fwMinor = 0;
    record.fwRevisionHigh = 0;
    record.fwRevisionLow = 0;
    record.hasBootVersions = 0;
    memset(record.bootMajorVersion, 0, sizeof record.bootMajorVersion);
    memset(record.bootMinorVersion, 0, sizeof record.bootMinorVersion);
}

void TUpdateAttempt::Start(const char* deviceName)
{
    cancelNeeded = 1;
    taskId = 0;
    ClearDeviceRecord(device);
    if (deviceName) strncpy(device.name, deviceName, sizeof device.name - 1);
}

namespace {

// The message for a missing piece of the input; nullptr when all is there.
const char* FindMissingInput(const char* name, const TImageRecord* image)
{
    if (IsEmptyText(name)) return "\n   Error on starting to do firmware update (target device name buffer error). \n";
    if (!image) return "\n   Error on starting to do firmware update (firmware image file header buffer error). \n";
    if (!gScratchpadDisk) return "\n   Error on starting to do firmware update (write firmware handler error). \n";
    if (!gConfiguration) return "\n   Error on starting to do firmware update (config handler error). \n";
    return nullptr;
}

} // namespace

TResult CheckAttemptInput(const char* name, const TImageRecord* image)
{
    if (!gMessenger) return rcInternalError;
    if (const char* missing = FindMissingInput(name, image)) {
        gMessenger->Print(levelDetail, "%s", missing);
        return rcInternalError;
    }
    if (image->fileName.empty()) {
        gMessenger->Print(levelDetail,
                          "\n   Error on starting to do firmware update (firmware image filename buffer error). \n");
        return rcFileNotFound;
    }
    return rcSuccess;
}
