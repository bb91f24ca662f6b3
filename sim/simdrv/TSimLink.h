// One connection of a simulator-backed transport library to bmcsim, as each
// platform's half makes it (a Unix socket on Linux, loopback TCP on
// Windows). The entry points and their handle table (SimDriverExports.cpp)
// are the same for both.
#pragma once
#include "SimWire.h"

#include <memory>

// How one exchange with the simulator ended.
enum class TSimExchange {
    done,       // the simulator's frame came back (answered or not)
    notSent,    // the connection broke before the request was written
    brokeAfter, // written whole, then the connection broke: it may have been served
};

class TSimLink {
public:
    virtual ~TSimLink() = default;
    // Sends the request and reads the simulator's frame for it.
    virtual TSimExchange Exchange(const simwire::TRequestFrame& request, simwire::TResponseFrame& response) = 0;
};

// A new connection to the simulator, or nullptr when it cannot be reached.
std::unique_ptr<TSimLink> ConnectToSimulator();

// The platform's socket layer around the open handles: started before a
// handle opens, stopped when one closes or fails to open.
bool StartSocketLayer();
void StopSocketLayer();
