// One RMCP+ session of the LAN library with a BMC: opening it (channel
// capabilities, Open Session, RAKP 1 to 4, Administrator privilege), the
// requests inside it with retransmission and a new session when the BMC
// lost the old one, and closing it. Secrets are wiped at close.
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
    TLanSession() = default;
    ~TLanSession();
    TLanSession(const TLanSession&) = delete;
    TLanSession& operator=(const TLanSession&) = delete;

    // Takes over the parameters (the password is moved, the caller's copy
    // wiped). False with a reason when a limit or the suite is refused, or
    // when no session could be opened.
    [[nodiscard]] bool Open(TLanParameters& parameters, std::string& reason);
    // One request; false when no answer came in the time allowed.
    [[nodiscard]] bool Request(uint8_t netFnLun, uint8_t command, const uint8_t* data, size_t length,
                               TLanAnswer& answer);
    // Closes the session on the BMC (best effort) and wipes every secret.
    void Close();

    bool IsActive() const { return active; }
    uint32_t SessionsOpened() const { return sessionsOpened; }

private:
    [[nodiscard]] bool CheckParameters(std::string& reason);
    [[nodiscard]] bool Establish(std::string& reason);
    [[nodiscard]] bool AskCapabilities(std::string& reason);
    [[nodiscard]] bool OpenSession(std::string& reason);
    [[nodiscard]] bool ExchangeRakp(std::string& reason);
    [[nodiscard]] bool RaisePrivilege(std::string& reason);
    void CloseOnBmc(uint32_t waitMs);
    void Forget();

    // Sends a session-less handshake packet and waits for the payload of
    // the answer of the wanted type; retransmits within the attempts.
    [[nodiscard]] bool Handshake(uint8_t sendType, const TBytes& payload, uint8_t wantedType, TBytes& answer);
    // Sends one datagram and waits up to waitMs for one that accept takes;
    // everything else that arrives meanwhile is dropped.
    using TAnswerFilter = std::function<bool(const uint8_t* datagram, size_t size)>;
    [[nodiscard]] bool SendAndWait(const TBytes& datagram, uint32_t waitMs, const TAnswerFilter& accept);
    // One send of a request in the active session and the wait for its answer.
    [[nodiscard]] bool SendInSession(const rmcp::TIpmiMessage& request, uint32_t waitMs, TLanAnswer& answer);
    [[nodiscard]] bool SessionRequest(uint8_t netFnLun, uint8_t command, const TBytes& data, TLanAnswer& answer);
    [[nodiscard]] bool MatchesRequest(const rmcp::TIpmiMessage& request, const rmcp::TIpmiMessage& response) const;
    [[nodiscard]] bool ReadSessionPacket(const uint8_t* datagram, size_t size, TBytes& payload);
    rmcp::TIpmiMessage NewRequest(uint8_t netFnLun, uint8_t command, const TBytes& data);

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
    uint32_t sessionsOpened = 0;
};
