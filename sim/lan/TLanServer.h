// The simulated BMC's RMCP+ side without any socket: it takes one datagram
// and gives the answer to send, if any. It opens sessions (Open Session,
// RAKP 1 to 4) for the users it knows, checks integrity and replay on every
// packet, answers the session commands itself and hands the rest to the
// BMC; a request sent again within its session gets the answer it got. A
// graceful reset ends every session and makes it silent a while.
#pragma once
#include "IpmiMessage.h"
#include "RakpMath.h"
#include "RmcpPacket.h"
#include "TAnswerCache.h"
#include "TCipherSuites.h"
#include "TLanBackend.h"
#include "TLanUsers.h"
#include "TSequenceWindow.h"
#include "common/Clock.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TLanServerSettings {
    size_t sessionSlots = 4;
    uint32_t sessionTimeoutMs = 60000; // an idle session is dropped after this
    // A session whose handshake stalls (no next RAKP message) is dropped
    // after this; when every slot is taken, such a session makes room for a
    // new one, so made-up Open Sessions cannot fill the table: the sender's
    // own first, another sender's once it waited half this long, or when
    // that sender holds two more than the newcomer (SessionSlotChoice.h).
    uint32_t halfOpenTimeoutMs = 5000;
    uint32_t resetSilenceMs = 5000;     // no answer at all after a graceful reset
    bool allowNoAuthentication = false; // cipher suite 0
};

class TLanServer {
public:
    TLanServer(TClock& clock, const TLanUsers& users, TLanBackend& backend, const TLanServerSettings& settings);
    ~TLanServer();
    TLanServer(const TLanServer&) = delete;
    TLanServer& operator=(const TLanServer&) = delete;

    // True when reply holds a datagram to send back. sender: any bytes that
    // tell the senders apart (the UDP service gives the address and port);
    // without it every datagram counts as one sender's.
    [[nodiscard]] bool HandleDatagram(std::string_view sender, const uint8_t* datagram, size_t size, TBytes& reply);
    [[nodiscard]] bool HandleDatagram(const uint8_t* datagram, size_t size, TBytes& reply);

    size_t ActiveSessions() const;

private:
    enum class TState { free, opened, challenged, active };
    struct TSession {
        TState state = TState::free;
        uint32_t consoleSessionId = 0;
        uint32_t bmcSessionId = 0;
        std::string sender; // of the Open Session
        TSuiteAlgorithms algorithms;
        uint8_t maximumPrivilege = 0;
        uint8_t privilege = 0;
        const TLanUser* user = nullptr;
        TSessionKeys keys;
        rmcp::TRakpContext context;
        TSequenceWindow inbound;
        uint32_t outboundSequence = 0;
        uint64_t lastUsedMs = 0;
        TAnswerCache answers;
        // The last handshake answers, sent again for a repeated message (a
        // console's retransmission, or the network's duplicate) so that a
        // repeat never changes the session's random number or state.
        TBytes openResponse;
        TBytes rakp1Received;
        TBytes rakp2Sent;
        TBytes rakp3Received;
        TBytes rakp4Sent;
    };

    bool HandleV15(const uint8_t* datagram, size_t size, TBytes& reply);
    bool HandleOpenSession(std::string_view sender, const TBytes& payload, TBytes& reply);
    bool HandleRakp1(const TBytes& payload, TBytes& reply);
    bool HandleRakp3(const TBytes& payload, TBytes& reply);
    bool HandleSessionPacket(const uint8_t* datagram, size_t size, const rmcp::TV20Header& header, TBytes& reply);
    // The answer to a request, the earlier one for a repeated request; false
    // for no answer.
    bool AnswerOnce(TSession* session, const rmcp::TIpmiMessage& request, rmcp::TIpmiMessage& response);
    // forwarded: the BMC behind the LAN side served the request; answerLost:
    // it did, but its answer (in response all the same) is not to be sent.
    bool Answer(TSession* session, const rmcp::TIpmiMessage& request, rmcp::TIpmiMessage& response, bool& forwarded,
                bool& answerLost);
    bool AnswerOutsideSession(const rmcp::TIpmiMessage& request, rmcp::TIpmiMessage& response);
    bool SendHandshake(uint8_t payloadType, const TBytes& payload, TBytes& reply);

    TSession* FindByBmcId(uint32_t bmcSessionId, TState state);
    TSession* FindByBmcIdInHandshake(uint32_t bmcSessionId);
    TSession* FindOpenedFor(uint32_t consoleSessionId);
    // A free slot, else a half-open session's (SessionSlotChoice.h),
    // dropped; nullptr when none may be taken.
    TSession* TakeSlot(std::string_view sender);
    void Drop(TSession& session);
    void DropAll();
    void ExpireIdle(uint64_t nowMs);

    TClock& clock;
    const TLanUsers& users;
    TLanBackend& backend;
    TLanServerSettings settings;
    rmcp::TGuid guid{};
    std::vector<std::unique_ptr<TSession>> sessions;
    uint64_t silentUntilMs = 0;
};
