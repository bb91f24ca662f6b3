// A background bmcsim with its KCS registers on a loopback TCP port of this
// run's own (--kcs-ports 127.0.0.1:0), short timings, and its trace.
#pragma once
#include <string>
#include <vector>

#include "TSimProcess.h"
#include "support/TestFiles.h"

class TKcsPortsSimulator {
public:
    explicit TKcsPortsSimulator(const TTemporaryFolder& folder) : folder(folder) {}
    ~TKcsPortsSimulator() { simulator.Stop(5000); }
    TKcsPortsSimulator(const TKcsPortsSimulator&) = delete;
    TKcsPortsSimulator& operator=(const TKcsPortsSimulator&) = delete;

    bool Start(const std::vector<std::string>& extra, std::string& error);
    bool Stop() { return simulator.Stop(5000); }
    // "127.0.0.1:PORT" of the register link.
    std::string Endpoint() const;
    // How many requests with this "NETFNLUN CMD" the model served.
    size_t Served(const std::string& command) const;
    std::string Log() const { return ReadTextFile(folder.File("sim.log")); }

private:
    const TTemporaryFolder& folder;
    TSimProcess simulator;
};
