// Serves a BMC model on a Unix domain socket: any number of clients, one
// request frame at a time each, until Stop() is requested (SIGTERM).
#pragma once
#include "TBmcModel.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class TSimServer {
public:
    explicit TSimServer(TBmcModel& model);
    ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    // Binds and listens; refuses a path where another simulator answers,
    // replaces a stale socket file. False with a reason on failure.
    [[nodiscard]] bool Listen(const std::string& socketPath, std::string& error);
    // Also listens on a loopback TCP address "127.X.Y.Z:PORT" (the same
    // frames); port 0 takes a free one, returned in boundPort.
    [[nodiscard]] bool ListenTcp(const std::string& address, uint16_t& boundPort, std::string& error);
    // Runs until stopFlag becomes true.
    void Serve(const std::atomic<bool>& stopFlag);
    // Held around every request to the model: other front ends (the LAN
    // side's thread) take it too, so the model serves one request at a time.
    std::mutex& ModelGuard() { return modelGuard; }

private:
    void ServeClient(size_t index);
    void CloseClient(size_t index);
    void AcceptClient(int fromFd);

    TBmcModel& model;
    std::mutex modelGuard;
    std::string path;
    int listenFd = -1;
    int tcpListenFd = -1;
    std::vector<int> clients;
};
