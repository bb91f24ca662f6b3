// TUpdateRun: one run of an update type, in one order for every type:
// entry checks, then attempts of open, deliver, start flashing, poll, and
// reset, wait and verify, each failure ended by a cancel or a reset and
// perhaps another attempt. The steps report outcomes; only the run decides
// what follows them.
#pragma once
#include <functional>

#include "base/ResultCodes.h"
#include "update/TAttemptEnding.h"
#include "update/TAttemptState.h"
#include "update/TUpdateProcedure.h"
#include "update/TUpdateSteps.h"
#include "update/TUpdateTimings.h"

// What automation learns about flashing: whether the BMC may have started
// flashing in this run, and whether that is known or a guess after a lost
// answer.
struct TFlashRecord {
    bool flashed = false;
    bool certain = true;
};

// What the run uses besides the procedure; everything must outlive the run.
struct TUpdateRunParts {
    TAttemptState& state;
    TUpdateSteps& steps;
    TAttemptEnding& ending;
    const TUpdateTimings& timings;
    bool clearPrivateStorage;
    TFlashRecord& flash;
};

class TUpdateRun {
public:
    TUpdateRun(TUpdateProcedure& procedure, const TUpdateRunParts& parts) : procedure(procedure), parts(parts) {}
    TUpdateRun(const TUpdateRun&) = delete;
    TUpdateRun& operator=(const TUpdateRun&) = delete;

    [[nodiscard]] TResult Run();

private:
    [[nodiscard]] TResult RunAttempts();
    [[nodiscard]] TResult RunAttempt();
    // Open, deliver, start flashing, poll and finish; the first failure ends.
    [[nodiscard]] TResult RunOpenUpdate();
    // Takes an outcome into the attempt state and the flash record; true
    // when the run goes on with the next step.
    bool Take(const TStepOutcome& outcome);
    // An exception that escapes the steps ends the attempt with rcFailed
    // and no retry, the update left to be cancelled unless flashing started.
    [[nodiscard]] TResult Guard(const std::function<TResult()>& steps);

    TUpdateProcedure& procedure;
    TUpdateRunParts parts;
};
