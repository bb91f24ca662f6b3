// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// The entries of the update types that run on the host: the common start of
// the usb and kcs types, the BMC's update time-out value, and the loop that
// repeats a failed attempt while the attempt allows it.
#include "commands/FirmwareCommands.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "output/VersionTables.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"
#include "update/UpdateAttempt.h"
#include "update/UpdateInterrupt.h"

namespace {

const char* const EntryErrorConfiguration = "\n   Error on entry of firmware update (configuration handler error). \n";
const char* const EntryErrorTargetDevice = "\n   Error on entry of firmware update (target device handler error). \n";
const char* const EntryErrorImageFile =
    "\n   Error on entry of firmware update (firmware image file handler error). \n";
const char* const EntryErrorImageHeader =
    "\n   Error on entry of firmware update (firmware image file header buffer error). \n";

const char* const EscapedFaultLine = "\n   Internal error: the update procedure stopped unexpectedly\n";

bool IsNotSupported(TResult result)
{
    return result == rcTimeoutNotSupported || result == CombineResultCodes(rcTimeoutNotSupported, rcRetryLimitFlag);
}

} // namespace

void TFirmwareUpdater::ExchangeTimeoutValue()
{
    if (!gMessenger || !gConfiguration) return;
    if (gConfiguration->ConfigFileRead()) {
        const TResult result = SendSetUpdateTimeout(timings.FirmwareUpdateTimeoutValue);
        if (result == rcSuccess)
            gMessenger->Print(levelDetail, "   Firmware update time-out value is set to %d seconds.\n",
                              static_cast<int>(timings.FirmwareUpdateTimeoutValue));
        else if (IsNotSupported(result))
            gMessenger->Print(levelDetail, "   Warning: SET_FW_UPDATE_TIMEOUT_VALUE command not supported!\n");
        else gMessenger->Print(levelDetail, "   Error executing SET_FW_UPDATE_TIMEOUT_VALUE command!\n");
    }
    uint8_t status = 0;
    uint16_t value = 0;
    const TResult result = SendGetUpdateTimeout(0, &status, &value);
    if (result == rcSuccess)
        gMessenger->Print(levelNormal, "   Firmware update time-out value retrieved is %d seconds.\n",
                          static_cast<int>(value));
    else if (IsNotSupported(result))
        gMessenger->Print(levelDetail, "   Warning: GET_FW_UPDATE_TIMEOUT_VALUE command not supported!\n");
    else gMessenger->Print(levelDetail, "   Error executing GET_FW_UPDATE_TIMEOUT_VALUE command!\n");
}

TResult TFirmwareUpdater::CheckUpdateEntry(int32_t type, TUpdateTarget& target)
{
    target = TUpdateTarget();
    if (!gMessenger) return rcInternalError;
    const char* missing = !gConfiguration   ? EntryErrorConfiguration
                          : !gTargetDevices ? EntryErrorTargetDevice
                          : !gFirmwareImage ? EntryErrorImageFile
                                            : nullptr;
    if (missing) {
        gMessenger->Print(levelDetail, "%s", missing);
        return rcInternalError;
    }
    gMessenger->Print(levelNormal,
                      type == UpdateUsb ? "\nUpdate firmware from USB device\n" : "\nUpdate firmware from KCS\n");
    retry.retryCount = 0;

    const TResult validation = gFirmwareImage->ReadAndValidate();
    if (!gFirmwareImage->GetRecords()) {
        gMessenger->Print(levelDetail, "%s", EntryErrorImageHeader);
        return rcFileNotFound;
    }
    if (validation != rcSuccess) {
        gFirmwareImage->ShowRevisions(gTargetDevices ? gTargetDevices->GetDevice(0) : nullptr);
        gMessenger->Print(levelError, "%s", gFirmwareImage->GetErrorText());
        return validation;
    }

    TDeviceRecord* device = gTargetDevices->GetDevice(0);
    const TResult match =
        gTargetDevices->MatchImageType(device, gFirmwareImage->GetRecords(), gFirmwareImage->GetValidCount());
    if (match == rcDeviceNotFound) {
        if (type == UpdateUsb) ShowRevisionTable(device, gFirmwareImage->GetCurrentRecord());
        gMessenger->Print(levelError, "\r   %s is not present!! \n", device ? device->name : "");
        return rcDeviceNotFound;
    }
    if (match != rcSuccess) {
        const TImageRecord noImage;
        ShowRevisionTable(device, &noImage);
        gMessenger->Print(levelError, "\r   No suitable image!! \n");
        return match;
    }

    gFirmwareImage->SelectRecord(device->imageIndex);
    TImageRecord* image = gFirmwareImage->GetCurrentRecord();
    ShowRevisionTable(device, image);
    gMessenger->Print(levelError, "%s", gFirmwareImage->GetErrorText());
    if (gMessenger->IsRevisionMode()) return rcSuccess; // show only, send nothing

    const TResult permission = gTargetDevices->CheckUpdatePermission(device, image);
    if (permission != rcSuccess) return permission;
    target.device = device;
    target.image = image;
    target.proceed = true;
    return rcSuccess;
}

TResult TFirmwareUpdater::PrepareUpdateEntry(int32_t type, TUpdateTarget& target)
{
    const TResult result = CheckUpdateEntry(type, target);
    if (target.proceed) ExchangeTimeoutValue();
    return result;
}

TResult TFirmwareUpdater::RunAttempts(const std::function<TResult()>& attempt)
{
    // Each failed attempt decides through retryAllowed whether another one
    // follows; the count bounds the loop should an attempt fail early.
    const uint32_t maximumAttempts = static_cast<uint32_t>(timings.FirmwareUpdateRetry) + 1;
    const TInterruptScope interrupts;
    TResult result = rcFailed;
    for (uint32_t attempts = 0; attempts < maximumAttempts; ++attempts) {
        result = attempt();
        if (result == rcSuccess || !retry.retryAllowed) return result;
    }
    retry.retryAllowed = 0;
    return result;
}

TResult TFirmwareUpdater::GuardAttemptSteps(TUpdateAttempt& attempt, const std::function<TResult()>& steps)
{
    try {
        return steps();
    } catch (...) {
        // A fault of this program or no memory: repeating would meet it again.
        retry.retryAllowed = 0;
        if (CurrentInterruptStage() == stageFlashing) attempt.cancelNeeded = 0;
        if (gMessenger) gMessenger->Print(levelError, "%s", EscapedFaultLine);
        return rcFailed;
    }
}

TResult TFirmwareUpdater::GuardProcedure(const std::function<TResult()>& procedure)
{
    try {
        return procedure();
    } catch (...) {
        retry.retryAllowed = 0;
        if (gMessenger) gMessenger->Print(levelError, "%s", EscapedFaultLine);
        return rcFailed;
    }
}
