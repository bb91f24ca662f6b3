// The one order of an update run and the decisions between its steps.
#include "update/TUpdateRun.h"

#include "output/TMessenger.h"
#include "update/FlashStart.h"

namespace {

const char* const EscapedFaultLine = "\n   Internal error: the update procedure stopped unexpectedly\n";

} // namespace

TResult TUpdateRun::Run()
{
    try {
        const TStepOutcome entry = procedure.Enter();
        if (!entry.Succeeded()) return entry.result;
        parts.steps.ExchangeTimeoutValue();
        return RunAttempts();
    } catch (...) {
        parts.state.ForbidRetry();
        if (gMessenger) gMessenger->Print(levelError, "%s", EscapedFaultLine);
        return rcFailed;
    }
}

TResult TUpdateRun::RunAttempts()
{
    // Each failed attempt decides through retryAllowed whether another one
    // follows; the count bounds the loop should an attempt fail early.
    const uint32_t maximumAttempts = static_cast<uint32_t>(parts.timings.FirmwareUpdateRetry) + 1;
    const TInterruptScope interrupts;
    parts.state.StartRun();
    TResult result = rcFailed;
    for (uint32_t attempts = 0; attempts < maximumAttempts; ++attempts) {
        result = RunAttempt();
        if (result == rcSuccess || !parts.state.retry.retryAllowed) return result;
    }
    parts.state.ForbidRetry();
    return result;
}

TResult TUpdateRun::RunAttempt()
{
    TAttemptState& state = parts.state;
    state.StartAttempt(procedure.DeviceName());
    const TStepOutcome prepared = procedure.Prepare(state);
    if (!prepared.Succeeded()) {
        state.Apply(prepared);
        return prepared.result;
    }
    const TResult result = Guard([&]() { return RunOpenUpdate(); });
    procedure.Release();
    if (result == rcSuccess) {
        state.ForbidRetry();
        return rcSuccess;
    }
    return parts.ending.EndFailedAttempt(result, state.cancelNeeded);
}

TResult TUpdateRun::RunOpenUpdate()
{
    TAttemptState& state = parts.state;
    state.OpenUpdate();
    TStepOutcome outcome = procedure.Open(state);
    if (!Take(outcome)) return outcome.result;
    outcome = procedure.Deliver(state);
    if (!Take(outcome)) return outcome.result;
    if (parts.clearPrivateStorage) {
        outcome = StepFrom(parts.steps.SetImageStatus(), "the BMC refused to clear its private storage");
        if (!Take(outcome)) return outcome.result;
    }
    // Flashing starts with the next command; from then on an interrupt is
    // only obeyed the second time.
    if (state.interrupts.Check() != rcSuccess) return rcInterrupted;
    state.interrupts.SetStage(stageFlashing);
    outcome = procedure.StartFlashing(state);
    if (!Take(outcome)) return outcome.result;
    if (outcome.flashing != flashFinished) {
        outcome = PollFlashToCompletion(parts.steps);
        if (!Take(outcome)) return outcome.result;
    }
    outcome = procedure.Finish(state);
    Take(outcome);
    return outcome.result;
}

bool TUpdateRun::Take(const TStepOutcome& outcome)
{
    parts.state.Apply(outcome);
    if (outcome.flashing != flashNone && !parts.flash.flashed) {
        parts.flash.flashed = true;
        parts.flash.certain = outcome.flashing != flashUnknown;
    }
    return outcome.Succeeded();
}

TResult TUpdateRun::Guard(const std::function<TResult()>& steps)
{
    try {
        return steps();
    } catch (...) {
        // A fault of this program or no memory: repeating would meet it again.
        const bool flashing = parts.state.interrupts.Stage() == stageFlashing;
        parts.state.Apply(StepGivesUp(rcFailed, "internal error", !flashing));
        if (gMessenger) gMessenger->Print(levelError, "%s", EscapedFaultLine);
        return rcFailed;
    }
}
