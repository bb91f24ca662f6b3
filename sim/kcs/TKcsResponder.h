// What stands behind the simulated KCS interface: something that answers a
// whole request message, and says whether the BMC runs at all (while it
// resets, the interface is dead).
#pragma once
#include <cstdint>
#include <vector>

using TKcsBytes = std::vector<uint8_t>;

class TKcsResponder {
public:
    virtual ~TKcsResponder() = default;
    virtual bool Running() { return true; }
    // request: netFn/LUN, command, data. response: netFn/LUN, command,
    // completion code, data. false: no answer comes.
    virtual bool Respond(const TKcsBytes& request, TKcsBytes& response) = 0;
};
