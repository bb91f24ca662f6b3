// A UDP relay between a client and a server on loopback for the LAN tests:
// it passes datagrams both ways and can send each client datagram twice (a
// replay), change one byte of each server datagram (a forgery), or lose,
// hold back or precede with a stale copy chosen answers. It counts what it
// forwarded, and stops with the test.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class TRelayMode { pass, replayRequests, corruptAnswers };

enum class TAnswerAction {
    drop,           // the answer never arrives
    delay,          // it arrives delayMs late
    staleCopyFirst, // a copy naming another console session arrives just before it
    truncate,       // only its first keepBytes payload bytes arrive
};

// Which answers an action takes: a handshake answer of one payload type, or
// an answer in a session to one IPMI command (readable in suites without
// confidentiality). times: how many matching answers it takes, the first ones.
struct TAnswerRule {
    int payloadType = -1;
    int command = -1;
    TAnswerAction action = TAnswerAction::drop;
    uint32_t delayMs = 0;
    size_t keepBytes = 0;
    uint32_t times = 1;
};

// A request in a session as the relay saw it go by (suites without
// confidentiality only): the BMC's session ID, the IPMI sequence, the command.
struct TSeenRequest {
    uint32_t sessionId;
    uint8_t sequence;
    uint8_t command;
};

class TUdpRelay {
public:
    // Listens on listenAddress:port and forwards to serverAddress:port.
    TUdpRelay(const std::string& listenAddress, const std::string& serverAddress, TRelayMode mode,
              std::vector<TAnswerRule> rules = {}, uint16_t port = 623);
    ~TUdpRelay();
    TUdpRelay(const TUdpRelay&) = delete;
    TUdpRelay& operator=(const TUdpRelay&) = delete;

    bool Started() const { return listenFd >= 0 && serverFd >= 0; }
    uint32_t AnswersForwarded() const { return answers.load(); }
    uint32_t RequestsForwarded() const { return requests.load(); }
    // How many answers the rules took (dropped, delayed or preceded).
    uint32_t AnswersTaken() const { return taken.load(); }
    std::vector<TSeenRequest> SeenRequests();

private:
    struct THeld {
        uint64_t dueMs;
        std::vector<uint8_t> datagram;
    };

    void Run();
    void ForwardRequest();
    void HandleAnswer(uint8_t* buffer, size_t size);
    void SendToClient(const uint8_t* buffer, size_t size);
    void SendDueAnswers();
    int RuleFor(const uint8_t* buffer, size_t size);

    TRelayMode mode;
    std::vector<TAnswerRule> rules;
    std::vector<uint32_t> ruleUses;
    std::vector<THeld> held;
    std::mutex seenGuard;
    std::vector<TSeenRequest> seen;
    int listenFd = -1;
    int serverFd = -1;
    std::vector<uint8_t> client; // the client's address, once it sent
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> answers{0};
    std::atomic<uint32_t> requests{0};
    std::atomic<uint32_t> taken{0};
    std::thread worker;
};
