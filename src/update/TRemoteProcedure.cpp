// The remote update type's steps: Init with the remote source, the URI
// configuration, Retrieve with the transfer polled, Update Firmware, and
// the optional reset before the versions are shown.
#include "update/TRemoteProcedure.h"

#include "commands/TFirmwareCommands.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "output/VersionTables.h"
#include "platform/Clock.h"
#include "settings/TConfiguration.h"
#include "update/FlashStart.h"
#include "update/TTargetDevices.h"
#include "update/UpdateOpening.h"

namespace {

const uint32_t ResetDelayMs = 3000;
const uint8_t ImageSourceRemote = 0;
const uint8_t SizeFormLong = 1;
const char* const ManualRebootLine = "   Please manually reboot the BMC to take effect \n";
const char* const RebootFailedLine = "\r\n   Firmware update is complete but firmware reboot is failed\n";
const char* const ResetNotSeenLine =
    "   The BMC runs the firmware it ran before the update: its reset was not executed\n";

bool SameFirmwareVersion(const TDeviceRecord& before, const TDeviceRecord& after)
{
    return before.fwMajor == after.fwMajor && before.fwMinor == after.fwMinor &&
           before.fwRevisionHigh == after.fwRevisionHigh && before.fwRevisionLow == after.fwRevisionLow;
}

TStepOutcome Ends(TResult result, const char* reason)
{
    return StepGivesUp(result, reason, false);
}

} // namespace

TStepOutcome TRemoteProcedure::Enter()
{
    device = nullptr;
    if (!gMessenger) return Ends(rcInternalError, "no messenger");
    if (!steps.Objects().settings) {
        gMessenger->Print(levelDetail, "\n   Error on entry of firmware update (configuration handler error). \n");
        return Ends(rcInternalError, "no settings");
    }
    if (!steps.Objects().devices) {
        gMessenger->Print(levelDetail, "\n   Error on entry of firmware update (target device handler error). \n");
        return Ends(rcInternalError, "no target device");
    }
    gMessenger->Print(levelNormal, "\nUpdate firmware from Remote Server\n");
    device = steps.Objects().devices->GetDevice(0);
    gMessenger->Print(levelProgress, "\n");
    const TImageRecord noImage;
    ShowRevisionTable(device, &noImage);
    if (gMessenger->IsRevisionMode()) return Ends(rcSuccess, "revision display only");
    return StepDone();
}

const char* TRemoteProcedure::DeviceName() const
{
    return device ? device->name : nullptr;
}

TStepOutcome TRemoteProcedure::Prepare(TAttemptState& state)
{
    if (!gMessenger) return Ends(rcInternalError, "no messenger");
    if (!steps.Objects().settings) {
        gMessenger->Print(levelDetail,
                          "\n   Error on starting to do remote firmware update (config handler error). \n");
        return Ends(rcInternalError, "no settings");
    }
    gMessenger->Print(levelDetail, "   Start Remote Firmware Update \n");
    state.version = steps.Objects().settings->CommandVersionSet() ? 1 : 0;
    return StepDone();
}

TStepOutcome TRemoteProcedure::Open(TAttemptState& state)
{
    const TScratchpadSize noLocalImage;
    steps.Commands().StartAnswerHistory();
    const TResult result = steps.Commands().SendInitRemoteUpdate(state.version, ImageSourceRemote, SizeFormLong,
                                                                 noLocalImage, &state.taskId);
    return SettleOpening(steps.Commands(), result, rcInitRemoteFailed);
}

TStepOutcome TRemoteProcedure::Deliver(TAttemptState& state)
{
    TResult result = steps.Commands().SendRemoteConfiguration(state.version, state.taskId);
    if (result == rcSuccess) result = RetrieveRemoteImage(state.version, state.taskId);
    return StepFrom(result, "the BMC did not fetch the image");
}

TStepOutcome TRemoteProcedure::StartFlashing(TAttemptState& state)
{
    steps.Commands().StartAnswerHistory();
    return JudgeFlashStart(steps.Commands(), steps.Commands().SendUpdateFirmware(state.version, state.taskId));
}

TResult TRemoteProcedure::RebootWhenAsked(TAttemptState& state, bool& presumed)
{
    if (!steps.Objects().settings->ForceToRebootBMC()) return rcSuccess;
    PlatformClock().SleepMilliseconds(ResetDelayMs);
    if (state.interrupts.Check() != rcSuccess) return rcInterrupted;
    gMessenger->Print(levelDetail, "\n   Wait %d ms before BMC Graceful Reset\n", static_cast<int>(ResetDelayMs));
    const TResult result = ending.ResetBmc(&presumed);
    if (result != rcSuccess) {
        // The reset's retries add their flag to 31.
        if (BaseResultCode(result) == rcResetFailed) gMessenger->Print(levelNormal, "%s", RebootFailedLine);
        return result;
    }
    return ending.WaitForBmc(1);
}

TStepOutcome TRemoteProcedure::Finish(TAttemptState& state)
{
    const bool forceReboot = steps.Objects().settings->ForceToRebootBMC();
    bool presumed = false;
    TResult result = RebootWhenAsked(state, presumed);
    if (result != rcSuccess) return Ends(result, "the BMC did not come back after its reset");
    result = steps.Objects().devices->ReadDeviceVersion(&state.device);
    if (result != rcSuccess) {
        if (!forceReboot) gMessenger->Print(levelNormal, "%s", ManualRebootLine);
        return Ends(result, "the BMC's versions could not be read after flashing");
    }
    // Nothing tells whether a reset whose answer was lost was executed but
    // the version: the one from before the update means it was not.
    if (presumed && device && SameFirmwareVersion(*device, state.device)) {
        gMessenger->Print(levelDetail, "%s", ResetNotSeenLine);
        gMessenger->Print(levelNormal, "%s", RebootFailedLine);
        return Ends(CombineResultCodes(rcResetFailed, rcRetryLimitFlag), "the BMC did not reset");
    }
    gMessenger->Print(levelProgress, "\n");
    ShowDeviceVersionTable(&state.device);
    gMessenger->Print(levelNormal, "\r\n   Firmware update successful \n");
    if (!forceReboot) gMessenger->Print(levelNormal, "%s", ManualRebootLine);
    return StepDone(false);
}

TResult TRemoteProcedure::RetrieveRemoteImage(uint8_t version, uint8_t taskId)
{
    const TResult result = steps.Commands().SendRetrieveImage(version, taskId);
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
