// One connection of a simulator-backed transport library to bmcsim, as each
// platform's half makes it (a Unix socket on Linux, loopback TCP on
// Windows). The entry points and their handle table (SimDriverExports.cpp)
// are the same for both.
#pragma once
#include "SimWire.h"

#include <memory>

class TSimLink {
public:
    virtual ~TSimLink() = default;
    // Sends the request and reads its answer; false when the connection broke.
    virtual bool Exchange(const simwire::TRequestFrame& request, simwire::TResponseFrame& response) = 0;
};

// A new connection to the simulator, or nullptr when it cannot be reached.
std::unique_ptr<TSimLink> ConnectToSimulator();

// The platform's socket layer around the open handles: started before a
// handle opens, stopped when one closes or fails to open.
bool StartSocketLayer();
void StopSocketLayer();
