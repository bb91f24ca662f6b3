// What an interrupt means while an update runs. Before flashing an open
// update is cancelled and the run ends; once flashing has started stopping
// could leave the BMC without firmware, so only a second interrupt ends it.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"

enum TInterruptStage : uint8_t {
    stageStoppable, // nothing flashes: an interrupt ends the run (after a cancel)
    stageFlashing,  // from the start of flashing through the reset and the wait
};

// Counts interrupts for the life of one update procedure and lets them end
// the process again afterwards.
class TInterruptScope {
public:
    TInterruptScope();
    ~TInterruptScope();
    TInterruptScope(const TInterruptScope&) = delete;
    TInterruptScope& operator=(const TInterruptScope&) = delete;
};

void SetInterruptStage(TInterruptStage stage);
TInterruptStage CurrentInterruptStage();
// rcSuccess to go on, rcInterrupted to end the run now. In the flashing
// stage the first interrupt only prints why it is not obeyed.
[[nodiscard]] TResult CheckInterrupt();
