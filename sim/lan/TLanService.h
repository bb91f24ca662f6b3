// The simulator's RMCP+ server on a UDP socket of its own thread: it binds
// the given address (loopback only) and serves datagrams until stopped.
#pragma once
#include "TLanServer.h"

#include <atomic>
#include <string>
#include <thread>

class TLanService {
public:
    explicit TLanService(TLanServer& server);
    ~TLanService();
    TLanService(const TLanService&) = delete;
    TLanService& operator=(const TLanService&) = delete;

    // address: a numeric loopback address (127.0.0.0/8 or ::1).
    // Port 0 takes a free one.
    [[nodiscard]] bool Start(const std::string& address, uint16_t port, std::string& error);
    void Stop();
    // The port bound by Start.
    uint16_t Port() const { return boundPort; }

private:
    void Run();

    TLanServer& server;
    int fd = -1;
    uint16_t boundPort = 0;
    std::atomic<bool> stopRequested{false};
    std::thread worker;
};
