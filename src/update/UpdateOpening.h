// Opening the update of an attempt. The BMC can act on an opening request
// whose answer is lost; its repeat then meets "already in progress", which
// is this run's own update and not another one.
#pragma once
#include "base/ResultCodes.h"
#include "update/TStepOutcome.h"

class TFirmwareCommands;

// The outcome of an opening step whose requests the answer history of
// commands holds:
// "already in progress" after an unanswered attempt is our own update (the
// step's failure code with the retry flag, to be cancelled and retried);
// without one another update runs, which is left alone.
[[nodiscard]] TStepOutcome SettleOpening(const TFirmwareCommands& commands, TResult result, TResult stepFailure);
