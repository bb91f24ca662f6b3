// What an interrupt means while an update runs. Before flashing an open
// update is cancelled and the run ends; once flashing has started stopping
// could leave the BMC without firmware, so only a second interrupt ends it.
#pragma once
#include <cstdint>

#include "base/InterruptCheck.h"
#include "base/ResultCodes.h"

enum TInterruptStage : uint8_t {
    stageStoppable, // nothing flashes: an interrupt ends the run (after a cancel)
    stageFlashing,  // from the start of flashing through the reset and the wait
};

// Lets the interrupts counted by the platform end the process again once
// an update procedure is over; counts them only while it runs.
class TInterruptScope {
public:
    TInterruptScope();
    ~TInterruptScope();
    TInterruptScope(const TInterruptScope&) = delete;
    TInterruptScope& operator=(const TInterruptScope&) = delete;
};

// The stage of one update run and the answer its loops get when they ask
// whether to stop. Every loop of the run asks the same gate.
class TInterruptGate {
public:
    // Back to the stoppable stage, the warning not yet shown.
    void Reset();
    void SetStage(TInterruptStage newStage) { stage = newStage; }
    TInterruptStage Stage() const { return stage; }
    // rcSuccess to go on, rcInterrupted to end the run now. In the flashing
    // stage the first interrupt only prints why it is not obeyed.
    [[nodiscard]] TResult Check();
    // The same question for the layers below that take a plain check.
    TInterruptCheck AsCheck()
    {
        return [this]() { return Check(); };
    }

private:
    TInterruptStage stage = stageStoppable;
    bool flashingWarningShown = false;
};
