// bmcsim's KCS interface at register level, for a port-I/O library on the
// Windows side: a loopback TCP port (--kcs-ports ADDRESS:PORT, port 0: a
// free one, --kcs-ports-port-file FILE) carries every access to the data
// and status/command registers (sim/wire/KcsPortFrames.h) to the simulated
// interface in front of the model, so the program's own KCS state machine
// drives the transfers. The interface keeps its state across connections,
// as a real one does across program runs.
#pragma once
#include "TBmcModel.h"
#include "TKcsBmcSide.h"
#include "TKcsModelResponder.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct TKcsPortsOptions {
    std::string address;  // "127.X.Y.Z:PORT"; empty: no register link
    std::string portFile; // the TCP port bound, written before bmcsim's pid file
};

// True when key is one of the register link's options (then ok tells whether it parsed).
bool ApplyKcsPortsOption(const std::string& key, const std::string& value, TKcsPortsOptions& options, bool& ok,
                         std::string& error);
const char* KcsPortsOptionsHelp();

class TKcsPortsFrontEnd {
public:
    TKcsPortsFrontEnd() = default;
    ~TKcsPortsFrontEnd();
    TKcsPortsFrontEnd(const TKcsPortsFrontEnd&) = delete;
    TKcsPortsFrontEnd& operator=(const TKcsPortsFrontEnd&) = delete;

    // Listens and serves on a thread of its own when an address was given;
    // every register access is made under modelGuard.
    [[nodiscard]] bool Start(const TKcsPortsOptions& options, TBmcModel& model, std::mutex& modelGuard,
                             std::string& error);
    void Stop();
    bool Running() const { return listenFd >= 0; }
    uint16_t Port() const { return port; }

private:
    void Serve();
    void ServeClient(int clientFd);
    [[nodiscard]] bool Access(uint8_t operation, uint8_t value, uint8_t& answer);

    std::unique_ptr<TKcsModelResponder> responder;
    std::unique_ptr<TKcsBmcSide> bmc;
    std::mutex* modelGuard = nullptr;
    int listenFd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopRequested{false};
    std::thread worker;
};
