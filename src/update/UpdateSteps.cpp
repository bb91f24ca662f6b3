// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// The update steps that more than one update type uses: the idle check,
// opening the update, handing the image over, starting the flash, clearing
// private storage and the fixed wait for a copied image.
#include "commands/FirmwareCommands.h"
#include "commands/RemoteConfiguration.h"
#include "output/TMessenger.h"
#include "platform/Clock.h"
#include "update/PollingSteps.h"
#include "update/TFirmwareUpdater.h"
#include "update/UpdateAttempt.h"
#include "update/UpdateInterrupt.h"

namespace {

const uint8_t ImageSourceLocal = 1;
const uint8_t SizeFormLong = 1;
const uint8_t InbandInterfaceSelector = 2;

const char* const OwnUpdateLine =
    "\n   The update in progress is this run's own: an earlier request reached the BMC unanswered\n";

} // namespace

void TFirmwareUpdater::SetScratchpadSize(uint32_t imageFileSize)
{
    scratchpadSize.sizeMB = static_cast<uint8_t>((imageFileSize >> 20) + 1);
    scratchpadSize.sizeKB = (imageFileSize >> 10) + 100;
}

TResult TFirmwareUpdater::OpenAttemptUpdate(TUpdateAttempt& attempt, uint8_t version)
{
    retryAllowed = 1;
    StartAnswerHistory();
    const TResult result = version ? InitiateUpdate(1, scratchpadSize, &attempt.taskId) : RunPhaseOne(scratchpadSize);
    return SettleOpening(attempt, result, version ? rcInitRemoteFailed : rcPhaseOneFailed);
}

TResult TFirmwareUpdater::SettleOpening(TUpdateAttempt& attempt, TResult result, TResult stepFailure)
{
    if (BaseResultCode(result) != rcUpdateInProgress) return result;
    if (AnswerHistory().LatestAnswerFollowedLoss()) {
        // The BMC acted on an attempt whose answer was lost: the update it
        // reports is ours. It is cancelled like any failed opening, so the
        // BMC is not left locked, and the attempt is repeated.
        gMessenger->Print(levelDetail, "%s", OwnUpdateLine);
        return CombineResultCodes(stepFailure, rcRetryLimitFlag);
    }
    // Another update owns the BMC: leave it alone.
    attempt.cancelNeeded = 0;
    retryAllowed = 0;
    return result;
}

TResult TFirmwareUpdater::FlashAndVerify(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image,
                                         bool secondResetAllowed)
{
    TResult result = rcSuccess;
    if (clearPrivateStorage) {
        result = SetImageStatus();
        if (result != rcSuccess) return result;
    }
    // Flashing starts with the next command; from then on an interrupt is
    // only obeyed the second time.
    if (CheckInterrupt() != rcSuccess) return rcInterrupted;
    SetInterruptStage(stageFlashing);
    result = FlashToCompletion(attempt, version, false);
    if (result != rcSuccess) return result;
    return RebootAndVerify(&attempt.device, image, secondResetAllowed);
}

TResult TFirmwareUpdater::CheckUpdateIdle()
{
    if (!gMessenger) return rcInternalError;
    uint8_t progress = 0;
    const TResult result = SendGetUpdateStatus(statusFlashing, ccUpdateNotInitiated, &progress);
    return result == rcSuccess ? rcSuccess : BaseResultCode(result);
}

TResult TFirmwareUpdater::RunPhaseOne(const TScratchpadSize& size)
{
    if (!gMessenger) return rcInternalError;
    newPhaseOne = 1;
    gMessenger->Print(levelDetail, "\n   FW Update Phase 1 (New): ");
    TResult result = SendPhaseOne(size, true, ccSuccess);
    if (result != rcSuccess && BaseResultCode(result) != rcUpdateInProgress) {
        newPhaseOne = 0;
        gMessenger->Print(levelDetail, "\n   FW Update Phase 1 (Old): ");
        result = SendPhaseOne(size, false, ccSuccess);
    }
    if (result != rcSuccess) return result;
    gMessenger->Print(levelDetail, "\n   Check whether Phase 1 is ready : ");
    return RunTimedPolling(PhaseOnePoll, PhaseOneWaitingTime,
                           [&]() { return SendPhaseOne(size, newPhaseOne != 0, ccUpdateInProgress); });
}

TResult TFirmwareUpdater::InitiateUpdate(uint8_t version, const TScratchpadSize& size, uint8_t* taskId)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Initiate Firmware Update : ");
    auto initiate = [&]() { return SendInitRemoteUpdate(version, ImageSourceLocal, SizeFormLong, size, taskId); };
    const TResult result = initiate();
    if (result != rcSuccess) return result;
    // The BMC shows that the update is open by refusing a second opening.
    gMessenger->Print(levelDetail, "\n   Check whether firmware update is initiated : ");
    return RunTimedPolling(InitiateUpdatePoll, PhaseOneWaitingTime, initiate);
}

TResult TFirmwareUpdater::SetInbandRetrieve(uint8_t version, uint8_t taskId, uint8_t value)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Set Inband Data Retrieve Interface : ");
    const TResult result = SetRemoteParameter(version, taskId, InbandInterfaceSelector, 1, &value);
    if (result != rcSuccess) {
        gMessenger->Print(levelDetail, "   Set Inband Data Retrieve Interface Failed\n");
        gMessenger->Print(levelStatus, "\r   Set Inband Data Retrieve Interface: Failed\n");
    } else {
        gMessenger->Print(levelDetail, "   Set Inband Data Retrieve Interface OK\n");
    }
    return result;
}

TResult TFirmwareUpdater::RunPhaseTwo()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   FW Update Phase 2 : ");
    return RunTimedPolling(PhaseTwoPoll, PhaseTwoWaitingTime, []() { return SendPhaseTwo(); });
}

TResult TFirmwareUpdater::RetrieveImage(uint8_t version, uint8_t taskId)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Retrieve Firmware Image : ");
    return RunTimedPolling(RetrieveImagePoll, PhaseTwoWaitingTime,
                           [&]() { return SendRetrieveImage(version, taskId); });
}

TResult TFirmwareUpdater::RunPhaseThree()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   FW Update Phase 3 : ");
    const TResult result = SendPhaseThree();
    if (result != rcSuccess) {
        gMessenger->Print(levelDetail, "   FW Update Phase 3 Failed\n");
        gMessenger->Print(levelStatus, "\r   FW Update Phase 3: Failed\n");
    } else {
        gMessenger->Print(levelDetail, "   FW Update Phase 3 OK\n");
    }
    return result;
}

TResult TFirmwareUpdater::RunUpdateFirmware(uint8_t version, uint8_t taskId)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Update Firmware : ");
    const TResult result = SendUpdateFirmware(version, taskId);
    if (result != rcSuccess) {
        gMessenger->Print(levelDetail, "   Update Firmware Failed\n");
        gMessenger->Print(levelStatus, "\r   Update Firmware: Failed\n");
    } else {
        gMessenger->Print(levelDetail, "   Update Firmware OK\n");
    }
    return result;
}

TResult TFirmwareUpdater::SetImageStatus()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   Set Firmware Image Status : ");
    // The value 1 asks the BMC to clear its private storage.
    const TResult result = SendSetImageStatus(0x01, 0x00);
    if (result == rcSuccess) gMessenger->Print(levelDetail, "   Set Firmware Image Status OK\n");
    return result;
}

TResult TFirmwareUpdater::WaitImageTransfer()
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelNormal, "\n   Wait %d seconds for image transfer to complete.\n",
                      static_cast<int>(ImageTransferWaitingTime));
    for (int second = 0; second < ImageTransferWaitingTime; ++second) {
        gMessenger->ShowSpinner(second, "  Wait ...");
        PlatformClock().SleepMilliseconds(1000);
        if (CheckInterrupt() != rcSuccess) return rcInterrupted;
    }
    gMessenger->Print(levelStatus, "\r   Wait ... OK\n");
    return rcSuccess;
}
