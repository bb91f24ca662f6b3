// Starting the flash and polling it to 100 percent. Once the start command
// went out, its failure is no proof that nothing started: an answer can be
// lost after the BMC acted on the request, and its repeats are then refused
// because the BMC already flashes. A cancel or a reset at that moment could
// leave the BMC without firmware, so the BMC's own status decides.
#include "update/FlashStart.h"

#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"
#include "platform/Clock.h"

namespace {

const uint8_t FlashCompletePercent = 100;

const char* const FlashingAnywayLine = "   The BMC flashes the image all the same: its status is polled\n";
const char* const FlashCompleteLine = "   The BMC has flashed the image all the same\n";
const char* const FlashUnknownLine =
    "\n   The BMC's update status cannot be read: nothing is cancelled or reset while it may be flashing\n";

// How often "has flashing started?" is asked while the BMC answers busy.
const int StartCheckRounds = 5;
const uint32_t StartCheckPauseMs = 1000;

// Reads the flash status once; a busy answer is read again a few times,
// since it tells neither that the BMC flashes nor that it does not.
TResult ReadStatusPatiently(TFirmwareCommands& commands, uint8_t* progress)
{
    TResult status = rcFailed;
    for (int round = 0; round < StartCheckRounds; ++round) {
        if (round > 0) PlatformClock().SleepMilliseconds(StartCheckPauseMs);
        status = commands.SendGetUpdateStatus(statusFlashing, ccSuccess, progress);
        if (status == rcSuccess || !commands.AnswerHistory().LatestRefusalBusy()) break;
    }
    return status;
}

// Asks the BMC after a failed start whether it flashes all the same.
TFlashKnowledge AskFlashAfterFailedStart(TFirmwareCommands& commands)
{
    const TAnswerHistory& history = commands.AnswerHistory();
    if (!history.AnyAttemptSent()) return flashNone; // the start never went out
    // Unanswered, or answered with a time-out: the start may have run.
    const bool startUnanswered =
        history.AnyAttemptUnanswered() || commands.LastRequestFate() == TRequestFate::mayHaveExecuted;
    gMessenger->Print(levelDetail, "\n   Check whether flashing has started : ");
    uint8_t progress = 0;
    const TResult status = ReadStatusPatiently(commands, &progress);
    if (status == rcSuccess) {
        if (progress >= FlashCompletePercent) return flashFinished;
        // 0 percent is also what an open update shows before its start;
        // it means flashing only when the start may have been executed.
        if (progress > 0 || startUnanswered) return flashRunning;
        return flashNone;
    }
    // A refusal tells that the BMC does not flash; silence or a busy BMC
    // tells nothing.
    const bool silent = history.LatestOutcome() == outcomeUnanswered || history.LatestRefusalBusy();
    if (startUnanswered && silent) return flashUnknown;
    return flashNone;
}

} // namespace

TStepOutcome JudgeFlashStart(TFirmwareCommands& commands, TResult startResult)
{
    if (startResult == rcSuccess) return StepDone(true, flashRunning);
    switch (AskFlashAfterFailedStart(commands)) {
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
    const TFirmwareCommands& commands = steps.Commands();
    commands.StartAnswerHistory();
    const TResult result = steps.PollUpdateStatus(statusFlashing);
    if (result == rcInterrupted) return StepGivesUp(result, "interrupted while flashing", false, flashRunning);
    // A BMC that answered 100 percent has flashed: it is reset, never
    // cancelled, even when the poll could not count the answer.
    if (result == rcSuccess || steps.LastStatusPercent() >= FlashCompletePercent) return StepDone(false, flashFinished);
    const TAnswerHistory& history = commands.AnswerHistory();
    const bool refused = history.LatestOutcome() == outcomeRefused;
    // "Not initiated" right after a lost status answer: the lost answer was
    // the one with 100 percent, and the BMC closed the update. Nothing is
    // left to cancel; the reset and the version check tell the rest.
    if (refused && history.LatestCompletionCode() == ccUpdateNotInitiated && history.LatestAnswerFollowedLoss())
        return StepDone(false, flashFinished);
    // Only a BMC that refused the status (the flash failed) or one that
    // made no progress in the allowed time is cancelled; a clock that
    // failed or a status that went unanswered says nothing.
    const bool cancel = refused || HasTimeoutFlag(result);
    return StepGivesUp(result, refused ? "the BMC reported a failed flash" : "the flash made no progress in time",
                       cancel, flashRunning);
}
