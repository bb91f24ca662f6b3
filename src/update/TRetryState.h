// Whether a failed update attempt may be repeated, and how often one was.
// The attempts, their steps and their endings share one of these for the
// life of an update procedure.
#pragma once
#include <cstdint>

struct TRetryState {
    // Set by each attempt just before it opens the update; cleared when
    // the attempt must not be repeated.
    uint8_t retryAllowed = 0;
    // Repeated attempts so far.
    uint16_t retryCount = 0;
};
