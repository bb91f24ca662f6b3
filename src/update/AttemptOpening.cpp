// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// Opening the update of an attempt. The BMC can act on an opening request
// whose answer is lost; its repeat then meets "already in progress", which
// is this run's own update and not another one.
#include "commands/FirmwareCommands.h"
#include "output/TMessenger.h"
#include "update/TFirmwareUpdater.h"
#include "update/UpdateAttempt.h"

namespace {

const char* const OwnUpdateLine =
    "\n   The update in progress is this run's own: an earlier request reached the BMC unanswered\n";

} // namespace

TResult TFirmwareUpdater::OpenAttemptUpdate(TUpdateAttempt& attempt, uint8_t version)
{
    retry.retryAllowed = 1;
    StartAnswerHistory();
    const TResult result =
        version ? steps.InitiateUpdate(1, scratchpadSize, &attempt.taskId) : steps.RunPhaseOne(scratchpadSize);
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
    retry.retryAllowed = 0;
    return result;
}
