// The interrupt checks of the update loops over the platform's counter.
#include "update/UpdateInterrupt.h"

#include "output/TMessenger.h"
#include "platform/Interrupts.h"

namespace {

const char* const FlashingWarning =
    "\n   Interrupt ignored: the BMC is flashing its firmware, which cannot be stopped safely."
    "\n   Interrupt again to quit anyway (the BMC may be left without working firmware).\n";

} // namespace

TInterruptScope::TInterruptScope()
{
    InstallInterruptHandler();
}

TInterruptScope::~TInterruptScope()
{
    RemoveInterruptHandler();
}

void TInterruptGate::Reset()
{
    stage = stageStoppable;
    flashingWarningShown = false;
}

TResult TInterruptGate::Check()
{
    const uint32_t count = InterruptCount();
    if (count == 0) return rcSuccess;
    if (stage != stageFlashing || count >= 2) return rcInterrupted;
    if (!flashingWarningShown && gMessenger) gMessenger->Print(levelError, "%s", FlashingWarning);
    flashingWarningShown = true;
    return rcSuccess;
}
