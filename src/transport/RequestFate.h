// What became of a request that got no answer: whether it can have reached
// the BMC. The numbers are those of the libraries' RawRequestFate and
// LanDrvRequestFate exports.
#pragma once
#include <cstdint>

enum class TRequestFate : uint8_t {
    unknown = 0,         // the library cannot say (or has no such export): treated as before
    notDelivered = 1,    // nothing can have been executed
    mayHaveExecuted = 2, // sent and unanswered: a command that changes the BMC is not sent again
};

// A library's answer as a fate; anything but 1 and 2 is unknown.
inline TRequestFate RequestFateFromLibrary(int32_t value)
{
    if (value == 1) return TRequestFate::notDelivered;
    if (value == 2) return TRequestFate::mayHaveExecuted;
    return TRequestFate::unknown;
}
