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
    [[nodiscard]] bool Start(const std::string& address, uint16_t port, std::string& error);
    void Stop();

private:
    void Run();

    TLanServer& server;
    int fd = -1;
    std::atomic<bool> stopRequested{false};
    std::thread worker;
};
