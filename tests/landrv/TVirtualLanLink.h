// A socket-less link between the LAN library's session and the simulator's
// RMCP+ server, in virtual time: each datagram the session sends is handed
// to the server at once, and its answer comes back after the delay the test
// chooses (or never). The session's waits only move the virtual clock, so a
// test can bound a request's time without waiting it out.
#pragma once
#include "TLanServer.h"
#include "TUdpPort.h"
#include "common/Clock.h"

#include <functional>
#include <vector>

class TVirtualLanLink {
public:
    // The delay of one answer in milliseconds; negative: it is lost.
    using TAnswerDelay = std::function<int64_t(const TBytes& answer)>;
    // True when the BMC's port refuses this datagram (nothing listens).
    using TRefusal = std::function<bool(const TBytes& datagram)>;

    TVirtualLanLink(TLanServer& server, TVirtualClock& clock) : server(server), clock(clock) {}

    TUdpPortOpener Opener();
    TAnswerDelay answerDelay = [](const TBytes&) { return int64_t{0}; };
    TRefusal refusal = [](const TBytes&) { return false; };

    struct TPending {
        uint64_t dueMs;
        TBytes datagram;
    };
    TLanServer& server;
    TVirtualClock& clock;
    std::vector<TPending> pending;
    bool refusedPending = false;
};
