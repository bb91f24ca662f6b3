#include "base/InterruptCheck.h"

#include "platform/Interrupts.h"

TResult AnyInterrupt()
{
    return InterruptCount() != 0 ? rcInterrupted : rcSuccess;
}
