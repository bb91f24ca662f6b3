// A UDP relay between a client and a server on loopback for the LAN tests:
// it passes datagrams both ways and can send each client datagram twice (a
// replay) or change one byte of each server datagram (a forgery). It counts
// what it forwarded, and stops with the test.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

enum class TRelayMode { pass, replayRequests, corruptAnswers };

class TUdpRelay {
public:
    // Listens on listenAddress:623 and forwards to serverAddress:623.
    TUdpRelay(const std::string& listenAddress, const std::string& serverAddress, TRelayMode mode);
    ~TUdpRelay();
    TUdpRelay(const TUdpRelay&) = delete;
    TUdpRelay& operator=(const TUdpRelay&) = delete;

    bool Started() const { return listenFd >= 0 && serverFd >= 0; }
    uint32_t AnswersForwarded() const { return answers.load(); }
    uint32_t RequestsForwarded() const { return requests.load(); }

private:
    void Run();

    TRelayMode mode;
    int listenFd = -1;
    int serverFd = -1;
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> answers{0};
    std::atomic<uint32_t> requests{0};
    std::thread worker;
};
