// Starting the flash and polling it to 100 percent. Once the start command
// went out, its failure is no proof that nothing started: an answer can be
// lost after the BMC acted on the request, and its repeats are then refused
// because the BMC already flashes. A cancel or a reset at that moment could
// leave the BMC without firmware, so the BMC's own status decides.
#include "update/FlashStart.h"

#include "commands/FirmwareCommands.h"
#include "output/TMessenger.h"

namespace {

const uint8_t FlashCompletePercent = 100;

const char* const FlashingAnywayLine = "   The BMC flashes the image all the same: its status is polled\n";
const char* const FlashCompleteLine = "   The BMC has flashed the image all the same\n";
const char* const FlashUnknownLine =
    "\n   The BMC's update status cannot be read: nothing is cancelled or reset while it may be flashing\n";

// Asks the BMC after a failed start whether it flashes all the same.
TFlashKnowledge AskFlashAfterFailedStart()
{
    const TAnswerHistory& history = AnswerHistory();
    if (!history.AnyAttemptSent()) return flashNone; // the start never went out
    const bool startUnanswered = history.AnyAttemptUnanswered();
    gMessenger->Print(levelDetail, "\n   Check whether flashing has started : ");
    uint8_t progress = 0;
    const TResult status = SendGetUpdateStatus(statusFlashing, ccSuccess, &progress);
    if (status == rcSuccess) {
        if (progress >= FlashCompletePercent) return flashFinished;
        // 0 percent is also what an open update shows before its start;
        // it means flashing only when the start may have been executed.
        if (progress > 0 || startUnanswered) return flashRunning;
        return flashNone;
    }
    // A refusal tells that the BMC does not flash; silence tells nothing.
    if (startUnanswered && history.LatestOutcome() == outcomeUnanswered) return flashUnknown;
    return flashNone;
}

} // namespace

TStepOutcome JudgeFlashStart(TResult startResult)
{
    if (startResult == rcSuccess) return StepDone(true, flashRunning);
    switch (AskFlashAfterFailedStart()) {
    case flashNone: break;
    case flashUnknown:
        gMessenger->Print(levelNormal, "%s", FlashUnknownLine);
        return StepGivesUp(startResult, "the start of flashing was not answered and the status cannot be read", false,
                           flashUnknown);
    case flashFinished: gMessenger->Print(levelDetail, "%s", FlashCompleteLine); return StepDone(false, flashFinished);
    case flashRunning: gMessenger->Print(levelDetail, "%s", FlashingAnywayLine); return StepDone(true, flashRunning);
    }
    return StepFailed(startResult, "the BMC refused to start flashing");
}

TStepOutcome PollFlashToCompletion(TUpdateSteps& steps)
{
    StartAnswerHistory();
    const TResult result = steps.PollUpdateStatus(statusFlashing);
    // flashing is complete: nothing left to cancel
    if (result == rcSuccess) return StepDone(false, flashFinished);
    // Only a BMC that refused the status (the flash failed) or one that
    // never finished in the allowed time is cancelled; a clock that failed
    // or a status that went unanswered says nothing.
    const bool refused = AnswerHistory().LatestOutcome() == outcomeRefused;
    const bool cancel = refused || HasTimeoutFlag(result);
    return StepGivesUp(result, refused ? "the BMC reported a failed flash" : "the flash did not complete in time",
                       cancel, flashRunning);
}
