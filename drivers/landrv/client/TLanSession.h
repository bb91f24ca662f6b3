// One RMCP+ session of the LAN library with a BMC: opening it (channel
// capabilities, Open Session, RAKP 1 to 4, Administrator privilege), the
// requests inside it, each carried exactly once: an unanswered request is
// sent again identically in the same session, and a new session carries it
// only when that cannot make the BMC execute it twice. Closing wipes the
// secrets.
#pragma once
#include "IpmiMessage.h"
#include "RakpMath.h"
#include "TCipherSuites.h"
#include "TSequenceWindow.h"
#include "TUdpPort.h"

#include <functional>
#include <memory>
#include <string>

struct TLanParameters {
    std::string userName;
    TBytes password;
    std::string address;
    uint16_t port = 623;
    uint8_t auth = 0, integrity = 0, confidentiality = 0;
    uint32_t attemptTimeoutMs = 1000; // wait for one answer
    uint32_t attempts = 4;            // sends of one request (or handshake message)
    uint32_t deadlineMs = 0;          // one request (or open) in all; 0: twice attempts x attemptTimeoutMs

    TLanParameters() = default;
    TLanParameters(const TLanParameters&) = delete;
    TLanParameters& operator=(const TLanParameters&) = delete;
    ~TLanParameters() { WipeBytes(password); }
};

struct TLanAnswer {
    uint8_t completionCode = 0xFF;
    TBytes data;
};

class TLanSession {
public:
    // opener: where the session's socket comes from (tests give their own).
    explicit TLanSession(TUdpPortOpener opener = OpenUdpPort) : openPort(std::move(opener)) {}
    ~TLanSession();
    TLanSession(const TLanSession&) = delete;
    TLanSession& operator=(const TLanSession&) = delete;

    // Takes over the parameters (the password is moved, the caller's copy
    // wiped). False with a reason when a limit or the suite is refused, or
    // when no session could be opened.
    [[nodiscard]] bool Open(TLanParameters& parameters, std::string& reason);
    // One request; false with a reason when no answer came before the
    // request's deadline, or when carrying it again could repeat a command
    // the BMC may have executed.
    [[nodiscard]] bool Request(uint8_t netFnLun, uint8_t command, const uint8_t* data, size_t length,
                               TLanAnswer& answer, std::string& reason);
    // Closes the session on the BMC (best effort) and wipes every secret.
    void Close();

    // After Request returned false: true when a send of it may have reached
    // the BMC (sent and unanswered, or refused as possibly executed); false
    // when it cannot have arrived.
    bool LastRequestMayHaveReached() const { return mayHaveReached; }
    bool IsActive() const { return active; }
    uint32_t SessionsOpened() const { return sessionsOpened; }

private:
    // How the sends of one message ended.
    enum class TExchange { answered, silent, refused, notSent };
    // How an attempt to log in ended: silent may go better on a later try.
    enum class TEstablished { opened, silent, refused };
    using TAnswerFilter = std::function<bool(const uint8_t* datagram, size_t size)>;
    using TDatagramBuilder = std::function<bool(TBytes& datagram)>;

    [[nodiscard]] bool CheckParameters(std::string& reason);
    [[nodiscard]] TEstablished Establish(uint64_t deadline, std::string& reason);
    [[nodiscard]] TEstablished AskCapabilities(uint64_t deadline, std::string& reason);
    [[nodiscard]] TEstablished OpenSession(uint64_t deadline, std::string& reason);
    [[nodiscard]] TEstablished ExchangeRakp(uint64_t deadline, std::string& reason);
    [[nodiscard]] TEstablished RaisePrivilege(uint64_t deadline, std::string& reason);
    // The reason of a step that got no answer of its own.
    [[nodiscard]] static TEstablished Silence(TExchange outcome, const char* step, std::string& reason);
    void CloseOnBmc(uint32_t waitMs);
    void Forget();
    uint64_t DeadlineFromNow() const;

    // Sends a session-less handshake message and waits for the answer of the
    // wanted type whose head names this message (its tag and the console's
    // session ID); anything else is dropped. Sent again within the attempts.
    [[nodiscard]] TEstablished Handshake(uint8_t sendType, const TBytes& payload, uint8_t wantedType, uint8_t tag,
                                         uint64_t deadline, TBytes& answer, const char* step, std::string& reason);
    // Sends what build makes, up to the attempts and within the deadline,
    // until accept takes an arriving datagram; sends counts the sends.
    [[nodiscard]] TExchange Exchange(const TDatagramBuilder& build, uint64_t deadline, const TAnswerFilter& accept,
                                     uint32_t& sends);
    [[nodiscard]] TExchange SendAndWait(const TBytes& datagram, uint32_t waitMs, const TAnswerFilter& accept);
    // Carries one request in the active session: the same IPMI message on
    // every send, each in a packet with the next session sequence number.
    [[nodiscard]] TExchange Carry(const rmcp::TIpmiMessage& request, uint64_t deadline, TLanAnswer& answer,
                                  uint32_t& sends);
    [[nodiscard]] bool MatchesRequest(const rmcp::TIpmiMessage& request, const rmcp::TIpmiMessage& response) const;
    [[nodiscard]] bool ReadSessionPacket(const uint8_t* datagram, size_t size, TBytes& payload);
    [[nodiscard]] bool SealRequest(const rmcp::TIpmiMessage& request, TBytes& datagram);
    rmcp::TIpmiMessage NewRequest(uint8_t netFnLun, uint8_t command, const TBytes& data);

    TUdpPortOpener openPort;
    TLanParameters parameters;
    TSuiteAlgorithms algorithms;
    std::unique_ptr<TUdpPort> port;
    TSessionKeys keys;
    rmcp::TRakpContext context;
    TSequenceWindow inbound;
    uint32_t outboundSequence = 0;
    uint8_t requestSequence = 0;
    uint8_t messageTag = 0;
    bool active = false;
    bool mayHaveReached = false;
    uint32_t sessionsOpened = 0;
};
