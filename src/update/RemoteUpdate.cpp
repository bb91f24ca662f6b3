// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// The remote update type: the BMC fetches the image itself from the URI it
// is given, flashes it, and is optionally reset; the program only drives
// the commands and shows the versions at the end.
#include "commands/FirmwareCommands.h"
#include "commands/RemoteConfiguration.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "output/VersionTables.h"
#include "platform/Clock.h"
#include "update/TFirmwareUpdater.h"
#include "update/UpdateAttempt.h"
#include "update/UpdateInterrupt.h"

namespace {

const uint32_t ResetDelayMs = 3000;
const uint8_t ImageSourceRemote = 0;
const uint8_t SizeFormLong = 1;
const char* const ManualRebootLine = "   Please manually reboot the BMC to take effect \n";

} // namespace

TResult TFirmwareUpdater::UpdateFromRemote()
{
    return GuardProcedure([&]() { return RunRemoteProcedure(); });
}

TResult TFirmwareUpdater::RunRemoteProcedure()
{
    if (!gMessenger) return rcInternalError;
    if (!gConfiguration) {
        gMessenger->Print(levelDetail, "\n   Error on entry of firmware update (configuration handler error). \n");
        return rcInternalError;
    }
    if (!gTargetDevices) {
        gMessenger->Print(levelDetail, "\n   Error on entry of firmware update (target device handler error). \n");
        return rcInternalError;
    }
    gMessenger->Print(levelNormal, "\nUpdate firmware from Remote Server\n");
    retry.retryCount = 0;
    const TDeviceRecord* device = gTargetDevices->GetDevice(0);
    gMessenger->Print(levelProgress, "\n");
    const TImageRecord noImage;
    ShowRevisionTable(device, &noImage);
    if (gMessenger->IsRevisionMode()) return rcSuccess;

    ExchangeTimeoutValue();
    return RunAttempts([&]() { return RunRemoteUpdate(device); });
}

TResult TFirmwareUpdater::RunRemoteUpdate(const TDeviceRecord* device)
{
    if (!gMessenger) return rcInternalError;
    if (!gConfiguration) {
        gMessenger->Print(levelDetail,
                          "\n   Error on starting to do remote firmware update (config handler error). \n");
        return rcInternalError;
    }
    gMessenger->Print(levelDetail, "   Start Remote Firmware Update \n");
    const uint8_t version = gConfiguration->CommandVersionSet() ? 1 : 0;
    TUpdateAttempt attempt;
    attempt.Start(device ? device->name : nullptr);
    SetInterruptStage(stageStoppable);

    const TResult result = GuardAttemptSteps(attempt, [&]() {
        retry.retryAllowed = 1;
        const TScratchpadSize noLocalImage;
        StartAnswerHistory();
        TResult opened = SendInitRemoteUpdate(version, ImageSourceRemote, SizeFormLong, noLocalImage, &attempt.taskId);
        opened = SettleOpening(attempt, opened, rcInitRemoteFailed);
        if (opened != rcSuccess) return opened;
        const TResult steps = RunRemoteSteps(attempt, version);
        return steps == rcSuccess ? FinishRemoteUpdate(attempt) : steps;
    });
    if (result == rcSuccess) return rcSuccess;
    return ending.EndFailedRemoteAttempt(result, attempt.cancelNeeded);
}

TResult TFirmwareUpdater::RunRemoteSteps(TUpdateAttempt& attempt, uint8_t version)
{
    TResult result = SendRemoteConfiguration(version, attempt.taskId);
    if (result == rcSuccess) result = RetrieveRemoteImage(version, attempt.taskId);
    if (result == rcSuccess && clearPrivateStorage) result = steps.SetImageStatus();
    if (result == rcSuccess) result = CheckInterrupt();
    if (result != rcSuccess) return result;
    SetInterruptStage(stageFlashing);
    return FlashToCompletion(attempt, version, true);
}

TResult TFirmwareUpdater::FinishRemoteUpdate(TUpdateAttempt& attempt)
{
    const bool forceReboot = gConfiguration->ForceToRebootBMC();
    if (forceReboot) {
        PlatformClock().SleepMilliseconds(ResetDelayMs);
        if (CheckInterrupt() != rcSuccess) {
            retry.retryAllowed = 0;
            return rcInterrupted;
        }
        gMessenger->Print(levelDetail, "\n   Wait %d ms before BMC Graceful Reset\n", static_cast<int>(ResetDelayMs));
        TResult result = SendGracefulReset(0);
        if (result != rcSuccess) {
            // The reset's retries add their flag to 31.
            if (BaseResultCode(result) == rcResetFailed)
                gMessenger->Print(levelNormal, "\r\n   Firmware update is complete but firmware reboot is failed\n");
            retry.retryAllowed = 0;
            return result;
        }
        result = ending.WaitForBmc(1);
        if (result != rcSuccess) {
            retry.retryAllowed = 0;
            return result;
        }
    }
    const TResult result = gTargetDevices->ReadDeviceVersion(&attempt.device);
    if (result != rcSuccess) {
        retry.retryAllowed = 0;
        if (!forceReboot) gMessenger->Print(levelNormal, "%s", ManualRebootLine);
        return result;
    }
    gMessenger->Print(levelProgress, "\n");
    ShowDeviceVersionTable(&attempt.device);
    retry.retryAllowed = 0;
    gMessenger->Print(levelNormal, "\r\n   Firmware update successful \n");
    if (!forceReboot) gMessenger->Print(levelNormal, "%s", ManualRebootLine);
    return rcSuccess;
}

TResult TFirmwareUpdater::RetrieveRemoteImage(uint8_t version, uint8_t taskId)
{
    if (!gMessenger) return rcInternalError;
    const TResult result = SendRetrieveImage(version, taskId);
    if (result != rcSuccess) return result;
    const TResult transfer = steps.PollUpdateStatus(statusRemoteTransfer);
    if (transfer == rcInterrupted) return rcInterrupted;
    if (transfer != rcSuccess) {
        gMessenger->Print(levelError, "\n   Retrieving Firmware Image Failed!\n");
        return CombineResultCodes(rcCopyImageFailed, rcRetryLimitFlag);
    }
    gMessenger->Print(levelNormal, "\n   Uploading Firmware Image OK!\n");
    return rcSuccess;
}
