// bmcsim's LAN side as one piece: its options (--lan ADDRESS[:PORT],
// --lan-users FILE, --lan-suite0 allow, --lan-slots N,
// --lan-session-timeout-ms N, --lan-half-open-timeout-ms N, --lan-port-file
// FILE), the users, the server and its UDP thread.
#pragma once
#include "TLanService.h"
#include "TModelBackend.h"

#include <memory>
#include <string>

struct TLanOptions {
    std::string address; // empty: no LAN side
    uint16_t port = 623;
    std::string usersFile;
    std::string portFile; // the UDP port bound, written before bmcsim's pid file
    TLanServerSettings settings;
};

// True when key is one of the LAN options (then ok tells whether it parsed).
bool ApplyLanOption(const std::string& key, const std::string& value, TLanOptions& options, bool& ok,
                    std::string& error);
const char* LanOptionsHelp();

class TLanFrontEnd {
public:
    // Starts serving when an address was given; requests the LAN side does
    // not answer itself go to the model under modelGuard. resetTimeMs: how
    // long the BMC is away after a graceful reset.
    [[nodiscard]] bool Start(const TLanOptions& options, TBmcModel& model, std::mutex& modelGuard, uint32_t resetTimeMs,
                             std::string& error);
    void Stop();
    bool Running() const { return service != nullptr; }
    uint16_t Port() const { return service ? service->Port() : 0; }

private:
    TSystemClock clock;
    TLanUsers users;
    std::unique_ptr<TModelBackend> backend;
    std::unique_ptr<TLanServer> server;
    std::unique_ptr<TLanService> service;
};
