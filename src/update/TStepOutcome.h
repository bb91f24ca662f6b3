// What one step of an update attempt came to: its result code, what the
// update run does next, whether an open update must be cancelled, what is
// known about flashing, and a short reason. Steps only report; the run
// alone decides.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"

enum TAfterStep : uint8_t {
    afterDone,           // the step did its part: the run goes on
    afterAnotherAttempt, // the attempt failed; another one may follow
    afterGiveUp,         // the attempt failed and must not be repeated
};

enum TFlashKnowledge : uint8_t {
    flashNone,     // the BMC does not flash
    flashUnknown,  // the BMC may flash: the answer that would tell was lost
    flashRunning,  // the BMC flashes
    flashFinished, // the BMC reported 100 percent
};

struct TStepOutcome {
    TResult result = rcSuccess;
    TAfterStep next = afterDone;
    bool cancelNeeded = true;
    TFlashKnowledge flashing = flashNone;
    const char* reason = "";

    bool Succeeded() const { return next == afterDone; }
};

inline TStepOutcome StepDone(bool cancelNeeded = true, TFlashKnowledge flashing = flashNone)
{
    return {rcSuccess, afterDone, cancelNeeded, flashing, ""};
}

// A failure that leaves the attempt to the retry rules, the update cancelled.
inline TStepOutcome StepFailed(TResult result, const char* reason, bool cancelNeeded = true,
                               TFlashKnowledge flashing = flashNone)
{
    return {result, afterAnotherAttempt, cancelNeeded, flashing, reason};
}

inline TStepOutcome StepGivesUp(TResult result, const char* reason, bool cancelNeeded,
                                TFlashKnowledge flashing = flashNone)
{
    return {result, afterGiveUp, cancelNeeded, flashing, reason};
}

// A step's plain result as an outcome: success goes on, a failure is left
// to the retry rules.
inline TStepOutcome StepFrom(TResult result, const char* reason, bool cancelNeeded = true)
{
    return result == rcSuccess ? StepDone(cancelNeeded) : StepFailed(result, reason, cancelNeeded);
}
