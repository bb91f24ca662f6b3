// How the answer to an opening request decides the attempt.
#include "update/UpdateOpening.h"

#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"

namespace {

const char* const OwnUpdateLine =
    "\n   The update in progress is this run's own: an earlier request reached the BMC unanswered\n";

} // namespace

TStepOutcome SettleOpening(const TFirmwareCommands& commands, TResult result, TResult stepFailure)
{
    if (BaseResultCode(result) != rcUpdateInProgress) return StepFrom(result, "the BMC refused to open the update");
    if (commands.AnswerHistory().LatestAnswerFollowedLoss()) {
        // The BMC acted on an attempt whose answer was lost: the update it
        // reports is ours. It is cancelled like any failed opening, so the
        // BMC is not left locked, and the attempt is repeated.
        gMessenger->Print(levelDetail, "%s", OwnUpdateLine);
        return StepFailed(CombineResultCodes(stepFailure, rcRetryLimitFlag), "an earlier opening request was executed");
    }
    // Another update owns the BMC: leave it alone.
    return StepGivesUp(result, "another update is in progress on the BMC", false);
}
