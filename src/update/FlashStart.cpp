// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// Starting the flash and polling it to 100 percent. Once the start command
// went out, its failure is no proof that nothing started: an answer can be
// lost after the BMC acted on the request, and its repeats are then refused
// because the BMC already flashes. A cancel or a reset at that moment could
// leave the BMC without firmware, so the BMC's own status decides.
#include "commands/FirmwareCommands.h"
#include "output/TMessenger.h"
#include "update/TFirmwareUpdater.h"
#include "update/UpdateAttempt.h"

namespace {

const uint8_t FlashCompletePercent = 100;

const char* const FlashingAnywayLine = "   The BMC flashes the image all the same: its status is polled\n";
const char* const FlashCompleteLine = "   The BMC has flashed the image all the same\n";
const char* const FlashUnknownLine =
    "\n   The BMC's update status cannot be read: nothing is cancelled or reset while it may be flashing\n";

} // namespace

TFirmwareUpdater::TFlashState TFirmwareUpdater::AskFlashAfterFailedStart()
{
    const TAnswerHistory& history = AnswerHistory();
    if (!history.AnyAttemptSent()) return flashNotStarted; // the start never went out
    const bool startUnanswered = history.AnyAttemptUnanswered();
    gMessenger->Print(levelDetail, "\n   Check whether flashing has started : ");
    uint8_t progress = 0;
    const TResult status = SendGetUpdateStatus(statusFlashing, ccSuccess, &progress);
    if (status == rcSuccess) {
        if (progress >= FlashCompletePercent) return flashComplete;
        // 0 percent is also what an open update shows before its start;
        // it means flashing only when the start may have been executed.
        if (progress > 0 || startUnanswered) return flashRunning;
        return flashNotStarted;
    }
    // A refusal tells that the BMC does not flash; silence tells nothing.
    if (startUnanswered && history.LatestOutcome() == outcomeUnanswered) return flashUnknown;
    return flashNotStarted;
}

TResult TFirmwareUpdater::FlashToCompletion(TUpdateAttempt& attempt, uint8_t version, bool remoteForm)
{
    StartAnswerHistory();
    TResult result = remoteForm ? SendUpdateFirmware(version, attempt.taskId)
                     : version  ? steps.RunUpdateFirmware(1, attempt.taskId)
                                : steps.RunPhaseThree();
    bool complete = false;
    if (result != rcSuccess) {
        switch (AskFlashAfterFailedStart()) {
        case flashNotStarted: return result;
        case flashUnknown:
            gMessenger->Print(levelNormal, "%s", FlashUnknownLine);
            attempt.cancelNeeded = 0;
            retry.retryAllowed = 0;
            return result;
        case flashComplete:
            gMessenger->Print(levelDetail, "%s", FlashCompleteLine);
            complete = true;
            break;
        case flashRunning: gMessenger->Print(levelDetail, "%s", FlashingAnywayLine); break;
        }
    }
    // The BMC took the start (its answer or its status says so): the record
    // for automation tells that this run flashed.
    flashed = true;
    if (!complete) {
        StartAnswerHistory();
        result = steps.PollUpdateStatus(statusFlashing);
        if (result != rcSuccess) {
            retry.retryAllowed = 0;
            // Only a BMC that refused the status (the flash failed) or one
            // that never finished in the allowed time is cancelled; a clock
            // that failed or a status that went unanswered says nothing.
            const bool refused = AnswerHistory().LatestOutcome() == outcomeRefused;
            if (!refused && !HasTimeoutFlag(result)) attempt.cancelNeeded = 0;
            return result;
        }
    }
    attempt.cancelNeeded = 0; // flashing is complete: nothing left to cancel
    return rcSuccess;
}
