// Serves a BMC model on a Unix domain socket (and loopback TCP): any number
// of clients in one poll loop, each frame gathered without blocking, so a
// slow or stalled client holds up nobody but itself.
#pragma once
#include "SimWire.h"
#include "TBmcModel.h"
#include "common/Clock.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class TSimServer {
public:
    // A request frame must be complete within this time of its first byte,
    // and its answer taken by the client within this time of being made; a
    // client that stalls longer is dropped. Clients write a whole frame at
    // once, so only a broken or hostile one comes near it.
    static constexpr uint64_t FrameDeadlineMs = 2000;

    // clock: the one the frame deadline is measured on.
    TSimServer(TBmcModel& model, TClock& clock);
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
    // One round: waits up to waitMs for sockets to become ready, serves what
    // is ready without blocking, drops the clients past their deadline.
    void ServeOnce(int waitMs);
    // Connections open now.
    size_t ClientCount() const { return clients.size(); }
    // Held around every request to the model: other front ends (the LAN
    // side's thread) take it too, so the model serves one request at a time.
    std::mutex& ModelGuard() { return modelGuard; }

private:
    struct TClient {
        int fd = -1;
        std::vector<uint8_t> input;  // bytes of frames not yet complete
        std::vector<uint8_t> output; // answer bytes the socket did not take yet
        uint64_t frameStartMs = 0;   // when the unfinished frame (either way) began
    };

    void AcceptClient(int fromFd);
    // Reads what arrived; false when the connection is over.
    bool Receive(TClient& client);
    // Sends pending answer bytes and answers complete frames while the
    // socket takes the answers; false when the connection is of no use.
    bool Pump(TClient& client);
    bool Flush(TClient& client);
    simwire::TResponseFrame Answer(const simwire::TRequestFrame& request);
    bool Overdue(const TClient& client, uint64_t nowMs) const;
    void CloseClient(TClient& client);

    TBmcModel& model;
    TClock& clock;
    std::mutex modelGuard;
    std::string path;
    int listenFd = -1;
    int tcpListenFd = -1;
    std::vector<TClient> clients;
};
