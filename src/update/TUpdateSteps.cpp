// The update steps that more than one update type uses: the idle check,
// opening the update, handing the image over, starting the flash, clearing
// private storage, the progress poll and the fixed wait for a copied image.
#include "update/TUpdateSteps.h"

#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"
#include "platform/Clock.h"
#include "update/PollingSteps.h"
#include "settings/TConfiguration.h"

namespace {

const uint8_t ImageSourceLocal = 1;
const uint8_t SizeFormLong = 1;
const uint8_t InbandInterfaceSelector = 2;

bool IsNotSupported(TResult result)
{
    return result == rcTimeoutNotSupported || result == CombineResultCodes(rcTimeoutNotSupported, rcRetryLimitFlag);
}

} // namespace

TResult TUpdateSteps::CheckUpdateIdle()
{
    if (!gMessenger) return rcInternalError;
    uint8_t progress = 0;
    const TResult result = Commands().SendGetUpdateStatus(statusFlashing, ccUpdateNotInitiated, &progress);
    return result == rcSuccess ? rcSuccess : BaseResultCode(result);
}

TResult TUpdateSteps::RunPhaseOne(const TScratchpadSize& size)
{
    if (!gMessenger) return rcInternalError;
    newPhaseOne = 1;
    gMessenger->Print(levelDetail, "\n   FW Update Phase 1 (New): ");
    TResult result = Commands().SendPhaseOne(size, true, ccSuccess);
    if (result != rcSuccess && BaseResultCode(result) != rcUpdateInProgress) {
        newPhaseOne = 0;
        gMessenger->Print(levelDetail, "\n   FW Update Phase 1 (Old): ");
        result = Commands().SendPhaseOne(size, false, ccSuccess);
    }
    if (result != rcSuccess) return result;
    gMessenger->Print(levelDetail, "\n   Check whether Phase 1 is ready : ");
    return RunTimedPolling(Commands(), interrupts, PhaseOnePoll, timings.PhaseOneWaitingTime,
                           [&]() { return Commands().SendPhaseOne(size, newPhaseOne != 0, ccUpdateInProgress); });
}

TResult TUpdateSteps::InitiateUpdate(uint8_t version, const TScratchpadSize& size, uint8_t* taskId)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Initiate Firmware Update : ");
    auto initiate = [&]() {
        return Commands().SendInitRemoteUpdate(version, ImageSourceLocal, SizeFormLong, size, taskId);
    };
    const TResult result = initiate();
    if (result != rcSuccess) return result;
    // The BMC shows that the update is open by refusing a second opening.
    gMessenger->Print(levelDetail, "\n   Check whether firmware update is initiated : ");
    return RunTimedPolling(Commands(), interrupts, InitiateUpdatePoll, timings.PhaseOneWaitingTime, initiate);
}

TResult TUpdateSteps::SetInbandRetrieve(uint8_t version, uint8_t taskId, uint8_t value)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Set Inband Data Retrieve Interface : ");
    const TResult result = Commands().SetRemoteParameter(version, taskId, InbandInterfaceSelector, 1, &value);
    if (result != rcSuccess) {
        gMessenger->Print(levelDetail, "   Set Inband Data Retrieve Interface Failed\n");
        gMessenger->Print(levelStatus, "\r   Set Inband Data Retrieve Interface: Failed\n");
    } else {
        gMessenger->Print(levelDetail, "   Set Inband Data Retrieve Interface OK\n");
    }
    return result;
}

TResult TUpdateSteps::RunPhaseTwo()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   FW Update Phase 2 : ");
    return RunTimedPolling(Commands(), interrupts, PhaseTwoPoll, timings.PhaseTwoWaitingTime,
                           [this]() { return Commands().SendPhaseTwo(); });
}

TResult TUpdateSteps::RetrieveImage(uint8_t version, uint8_t taskId)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Retrieve Firmware Image : ");
    return RunTimedPolling(Commands(), interrupts, RetrieveImagePoll, timings.PhaseTwoWaitingTime,
                           [&]() { return Commands().SendRetrieveImage(version, taskId); });
}

TResult TUpdateSteps::RunPhaseThree()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   FW Update Phase 3 : ");
    const TResult result = Commands().SendPhaseThree();
    if (result != rcSuccess) {
        gMessenger->Print(levelDetail, "   FW Update Phase 3 Failed\n");
        gMessenger->Print(levelStatus, "\r   FW Update Phase 3: Failed\n");
    } else {
        gMessenger->Print(levelDetail, "   FW Update Phase 3 OK\n");
    }
    return result;
}

TResult TUpdateSteps::RunUpdateFirmware(uint8_t version, uint8_t taskId)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Update Firmware : ");
    const TResult result = Commands().SendUpdateFirmware(version, taskId);
    if (result != rcSuccess) {
        gMessenger->Print(levelDetail, "   Update Firmware Failed\n");
        gMessenger->Print(levelStatus, "\r   Update Firmware: Failed\n");
    } else {
        gMessenger->Print(levelDetail, "   Update Firmware OK\n");
    }
    return result;
}

TResult TUpdateSteps::SetImageStatus()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Set Firmware Image Status : ");
    // The value 1 asks the BMC to clear its private storage.
    const TResult result = Commands().SendSetImageStatus(0x01, 0x00);
    if (result == rcSuccess) gMessenger->Print(levelDetail, "   Set Firmware Image Status OK\n");
    return result;
}

TResult TUpdateSteps::WaitImageTransfer()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelNormal, "\n   Wait %d seconds for image transfer to complete.\n",
                      static_cast<int>(timings.ImageTransferWaitingTime));
    for (int second = 0; second < timings.ImageTransferWaitingTime; ++second) {
        gMessenger->ShowSpinner(second, "  Wait ...");
        PlatformClock().SleepMilliseconds(1000);
        if (interrupts.Check() != rcSuccess) return rcInterrupted;
    }
    gMessenger->Print(levelStatus, "\r   Wait ... OK\n");
    return rcSuccess;
}

TResult TUpdateSteps::PollUpdateStatus(uint8_t kind)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelNormal, "\n   Get Firmware Update Status ");
    // Only a status read at a known time counts as complete; a failed status
    // command is not repeated, but a busy answer says nothing and is asked
    // again. The limit counts from the latest rise of the percentage.
    const TPollRules rules = {true, "\n"};
    lastStatusPercent = 0;
    return RunPollLoop(interrupts, UpdateStatusPoll, rules, timings.FwUpdateWaitingTime, [&]() {
        uint8_t percent = 0;
        Commands().StartAnswerHistory();
        const TResult result = Commands().SendGetUpdateStatus(kind, ccSuccess, &percent);
        if (result != rcSuccess) return Commands().AnswerHistory().LatestRefusalBusy() ? pollAgain : pollRefused;
        if (kind == statusRemoteTransfer)
            gMessenger->Print(levelProgress, "\r   Remote firmware image transferring status: %d percent", percent);
        else gMessenger->Print(levelProgress, "\r   Firmware update status: %d percent", percent);
        const bool rose = percent > lastStatusPercent;
        if (rose) lastStatusPercent = percent;
        if (percent >= 100) return pollAwaited;
        return rose ? pollProgressed : pollAgain;
    });
}

void TUpdateSteps::ExchangeTimeoutValue()
{
    if (!gMessenger || !objects.settings) return;
    if (objects.settings->ConfigFileRead()) {
        const TResult result = Commands().SendSetUpdateTimeout(timings.FirmwareUpdateTimeoutValue);
        if (result == rcSuccess)
            gMessenger->Print(levelDetail, "   Firmware update time-out value is set to %d seconds.\n",
                              static_cast<int>(timings.FirmwareUpdateTimeoutValue));
        else if (IsNotSupported(result))
            gMessenger->Print(levelDetail, "   Warning: SET_FW_UPDATE_TIMEOUT_VALUE command not supported!\n");
        else gMessenger->Print(levelDetail, "   Error executing SET_FW_UPDATE_TIMEOUT_VALUE command!\n");
    }
    uint8_t status = 0;
    uint16_t value = 0;
    const TResult result = Commands().SendGetUpdateTimeout(0, &status, &value);
    if (result == rcSuccess)
        gMessenger->Print(levelNormal, "   Firmware update time-out value retrieved is %d seconds.\n",
                          static_cast<int>(value));
    else if (IsNotSupported(result))
        gMessenger->Print(levelDetail, "   Warning: GET_FW_UPDATE_TIMEOUT_VALUE command not supported!\n");
    else gMessenger->Print(levelDetail, "   Error executing GET_FW_UPDATE_TIMEOUT_VALUE command!\n");
}
