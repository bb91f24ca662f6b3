// The question a transfer loop asks between pieces: rcSuccess to go on,
// rcInterrupted to stop. The update procedure hands in its stage-aware
// answer; the plain one serves callers outside an update.
#pragma once
#include <functional>

#include "base/ResultCodes.h"

using TInterruptCheck = std::function<TResult()>;

// rcInterrupted once any interrupt has come.
[[nodiscard]] TResult AnyInterrupt();
