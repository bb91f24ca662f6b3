// The RMCP+ server of the simulated BMC. Unknown sessions, failed integrity
// checks, replays and malformed packets get no answer at all; the handshake
// answers with RMCP+ status codes as a BMC does.
#include "TLanServer.h"
#include "LanChannelAnswers.h"
#include "SessionSlotChoice.h"

#include <algorithm>

namespace {

// Takes one datagram at a time and decides whether it gets a reply, keeping the logins in a fixed
// table of session slots. A slot goes from free to opened (Open Session), challenged (RAKP 1) and
// active (RAKP 3), and Drop returns it to free from any of these. Packets of an active session are
// opened with its keys, checked for replay, looked up among the answers already given and only
// then answered here or forwarded to the backend. Time matters only when a datagram arrives: idle
// sessions are expired then, and after a graceful reset datagrams are ignored until silentUntilMs.
constexpr uint8_t NetFnFirmware = 0x08;
constexpr uint8_t NetFnOem = 0x2E;
constexpr uint8_t GracefulReset = 0xCC;
constexpr uint8_t PrivilegeOem = 0x05;
constexpr uint8_t InvalidSessionToClose = 0x87;
constexpr uint8_t PrivilegeNotAvailable = 0x81;

// Cuts the request byte down to its level bits and turns "highest" into administrator, so that the
// result can be compared with other levels by size.
uint8_t PrivilegeOf(uint8_t requested)
{
    const uint8_t level = requested & rmcp::PrivilegeMask;
    return level == rmcp::PrivilegeHighest ? rmcp::PrivilegeAdministrator : level;
}

// Expects the network function without its LUN bits: a netFnLun byte of 0xB8 has to be shifted to
// 0x2E first.
bool NeedsAdministrator(uint8_t netFn)
{
    return netFn == NetFnFirmware || netFn == NetFnOem;
}

} // namespace

// All slots are allocated here and the table never grows, so pointers to sessions stay valid while
// the server lives. Clock, users and backend are held by reference and must outlive it; the
// settings are copied.
TLanServer::TLanServer(TClock& serverClock, const TLanUsers& knownUsers, TLanBackend& bmc,
                       const TLanServerSettings& serverSettings)
    : clock(serverClock), users(knownUsers), backend(bmc), settings(serverSettings)
{
    for (size_t i = 0; i < guid.size(); ++i) guid[i] = static_cast<uint8_t>(0xA0 + i);
    for (size_t i = 0; i < settings.sessionSlots; ++i) sessions.push_back(std::make_unique<TSession>());
}

TLanServer::~TLanServer()
{
    DropAll();
}

// Sessions still in their handshake are not counted. One past its idle limit still is, until the
// next datagram expires it.
size_t TLanServer::ActiveSessions() const
{
    return static_cast<size_t>(std::count_if(sessions.begin(), sessions.end(),
                                             [](const auto& session) { return session->state == TState::active; }));
}

bool TLanServer::HandleDatagram(const uint8_t* datagram, size_t size, TBytes& reply)
{
    return HandleDatagram(std::string_view(), datagram, size, reply);
}

bool TLanServer::HandleDatagram(std::string_view sender, const uint8_t* datagram, size_t size, TBytes& reply)
{
    const uint64_t now = clock.NowMilliseconds();
    if (now < silentUntilMs) return false;
    ExpireIdle(now);
    switch (rmcp::ClassifyDatagram(datagram, size)) {
    case rmcp::TDatagramKind::v15: return HandleV15(datagram, size, reply);
    case rmcp::TDatagramKind::v20: break;
    default: return false;
    }
    rmcp::TV20Header header;
    if (!rmcp::DecodeV20Header(datagram, size, header)) return false;
    if (header.payloadType == rmcp::PayloadIpmi) return HandleSessionPacket(datagram, size, header, reply);
    TBytes payload;
    if (header.sessionId != 0 || !rmcp::OpenV20Payload(datagram, size, header, rmcp::TProtection{}, payload))
        return false;
    switch (header.payloadType) {
    case rmcp::PayloadOpenSessionRequest: return HandleOpenSession(sender, payload, reply);
    case rmcp::PayloadRakp1: return HandleRakp1(payload, reply);
    case rmcp::PayloadRakp3: return HandleRakp3(payload, reply);
    default: return false;
    }
}

bool TLanServer::HandleV15(const uint8_t* datagram, size_t size, TBytes& reply)
{
    rmcp::TV15Packet packet;
    rmcp::TIpmiMessage request, response;
    // Only sessionless IPMI 1.5 packets are served; a console uses them to ask for the channel's
    // abilities before it logs in.
    if (!rmcp::DecodeV15(datagram, size, packet) || packet.sessionId != 0 ||
        !rmcp::DecodeRequest(packet.message, request) || !AnswerOutsideSession(request, response))
        return false;
    TBytes message;
    return rmcp::EncodeResponse(response, message) && rmcp::EncodeV15(0, 0, message, reply);
}

bool TLanServer::AnswerOutsideSession(const rmcp::TIpmiMessage& request, rmcp::TIpmiMessage& response)
{
    const uint8_t netFn = request.netFnLun >> 2;
    if (netFn != lananswers::NetFnApp || (request.command != lananswers::GetChannelAuthCapabilities &&
                                          request.command != lananswers::GetChannelCipherSuites))
        return false;
    response = request;
    // A response carries the request's network function plus one and the same LUN: 0x18 is
    // function 6, LUN 0, and becomes 0x1C.
    response.netFnLun = static_cast<uint8_t>(((netFn | 1) << 2) | (request.netFnLun & 3));
    response.data.clear();
    return lananswers::AnswerChannelCommand(netFn, request.command, request.data, settings.allowNoAuthentication,
                                            response.completionCode, response.data);
}

// Handshake replies, refusals and stored repeats included, go out with session number 0, sequence
// 0 and no protection, because the console has no confirmed session yet.
bool TLanServer::SendHandshake(uint8_t payloadType, const TBytes& payload, TBytes& reply)
{
    return rmcp::EncodeV20(payloadType, 0, 0, payload, nullptr, reply);
}

bool TLanServer::HandleOpenSession(std::string_view sender, const TBytes& payload, TBytes& reply)
{
    rmcp::TOpenSessionRequest request;
    if (!rmcp::DecodeOpenSessionRequest(payload, request)) return false;
    if (TSession* repeated = FindOpenedFor(request.consoleSessionId))
        return SendHandshake(rmcp::PayloadOpenSessionResponse, repeated->openResponse, reply);
    rmcp::TOpenSessionResponse response;
    response.tag = request.tag;
    response.consoleSessionId = request.consoleSessionId;
    TSuiteAlgorithms algorithms;
    const bool listed = SuiteIdOf(request.auth, request.integrity, request.confidentiality) >= 0;
    const TSuiteVerdict verdict = SelectSuite(request.auth, request.integrity, request.confidentiality,
                                              settings.allowNoAuthentication, algorithms);
    TSession* session = nullptr;
    if (!listed || verdict != TSuiteVerdict::carried) response.status = rmcp::StatusNoCipherSuiteMatch;
    else if ((request.privilege & rmcp::PrivilegeMask) > PrivilegeOem - 1) response.status = rmcp::StatusInvalidRole;
    else if (request.consoleSessionId == 0) response.status = rmcp::StatusIllegalParameter;
    else if ((session = TakeSlot(sender)) == nullptr) response.status = rmcp::StatusNoResources;
    if (response.status != rmcp::StatusOk)
        return SendHandshake(rmcp::PayloadOpenSessionResponse, rmcp::EncodeOpenSessionResponse(response), reply);

    session->state = TState::opened;
    session->sender.assign(sender.begin(), sender.end());
    session->consoleSessionId = request.consoleSessionId;
    session->algorithms = algorithms;
    session->maximumPrivilege = PrivilegeOf(request.privilege);
    session->lastUsedMs = clock.NowMilliseconds();
    uint8_t id[4];
    do {
        if (!FillRandom(id, sizeof id)) return false;
        session->bmcSessionId = GetLittleEndian32(id);
    } while (session->bmcSessionId == 0 || FindByBmcId(session->bmcSessionId, TState::active) != nullptr);
    response.privilege = session->maximumPrivilege;
    response.bmcSessionId = session->bmcSessionId;
    response.auth = request.auth;
    response.integrity = request.integrity;
    response.confidentiality = request.confidentiality;
    session->openResponse = rmcp::EncodeOpenSessionResponse(response);
    return SendHandshake(rmcp::PayloadOpenSessionResponse, session->openResponse, reply);
}

bool TLanServer::HandleRakp1(const TBytes& payload, TBytes& reply)
{
    rmcp::TRakp1 rakp1;
    if (!rmcp::DecodeRakp1(payload, rakp1)) return false;
    rmcp::TRakp2 rakp2;
    rakp2.tag = rakp1.tag;
    TSession* session = FindByBmcIdInHandshake(rakp1.bmcSessionId);
    // An identical RAKP 1 gets the stored RAKP 2. A new random number here would make the
    // console's RAKP 3, computed from the first one, fail its check. A differing RAKP 1 goes on
    // below and is challenged afresh.
    if (session != nullptr && session->state == TState::challenged && session->rakp1Received == payload)
        return SendHandshake(rmcp::PayloadRakp2, session->rakp2Sent, reply);
    if (session == nullptr) {
        rakp2.status = rmcp::StatusInvalidSessionId;
        return SendHandshake(rmcp::PayloadRakp2, rmcp::EncodeRakp2(rakp2), reply);
    }
    rakp2.consoleSessionId = session->consoleSessionId;
    const TLanUser* user = users.Find(rakp1.userName);
    const uint8_t role = PrivilegeOf(rakp1.role);
    if (user == nullptr) rakp2.status = rmcp::StatusUnauthorizedName;
    else if (role > rmcp::PrivilegeAdministrator || role > session->maximumPrivilege)
        rakp2.status = rmcp::StatusUnauthorizedRole;
    if (rakp2.status != rmcp::StatusOk) {
        // The refused console has to begin again with Open Session. Its session number is already
        // in rakp2, since Drop zeroes the one in the session.
        Drop(*session);
        return SendHandshake(rmcp::PayloadRakp2, rmcp::EncodeRakp2(rakp2), reply);
    }
    session->user = user;
    session->context.consoleSessionId = session->consoleSessionId;
    session->context.bmcSessionId = session->bmcSessionId;
    session->context.consoleRandom = rakp1.consoleRandom;
    session->context.bmcGuid = guid;
    // The role byte is kept as received, not reduced by PrivilegeOf, because both sides compute
    // the key exchange codes over the byte that was sent.
    session->context.role = rakp1.role;
    session->context.userName = rakp1.userName;
    // The lower of the two requests wins: opened for level 4 with a RAKP 1 for level 3 gives a
    // maximum of 3.
    session->maximumPrivilege = std::min(session->maximumPrivilege, role);
    if (!FillRandom(session->context.bmcRandom.data(), session->context.bmcRandom.size()) ||
        !rmcp::ComputeRakp2Code(*session->algorithms.auth, user->password, session->context, rakp2.keyExchangeCode))
        return false;
    rakp2.bmcRandom = session->context.bmcRandom;
    rakp2.bmcGuid = guid;
    session->state = TState::challenged;
    session->lastUsedMs = clock.NowMilliseconds();
    session->rakp1Received = payload;
    session->rakp2Sent = rmcp::EncodeRakp2(rakp2);
    return SendHandshake(rmcp::PayloadRakp2, session->rakp2Sent, reply);
}

bool TLanServer::HandleRakp3(const TBytes& payload, TBytes& reply)
{
    rmcp::TRakp3 rakp3;
    if (!rmcp::DecodeRakp3(payload, rakp3)) return false;
    // The first RAKP 3 has already made the session active, so a resend would no longer find it as
    // challenged and would be told that the session number is invalid.
    if (TSession* active = FindByBmcId(rakp3.bmcSessionId, TState::active);
        active != nullptr && active->rakp3Received == payload)
        return SendHandshake(rmcp::PayloadRakp4, active->rakp4Sent, reply);
    TSession* session = FindByBmcId(rakp3.bmcSessionId, TState::challenged);
    rmcp::TRakp4 rakp4;
    rakp4.tag = rakp3.tag;
    if (session == nullptr) {
        rakp4.status = rmcp::StatusInvalidSessionId;
        return SendHandshake(rmcp::PayloadRakp4, rmcp::EncodeRakp4(rakp4), reply);
    }
    rakp4.consoleSessionId = session->consoleSessionId;
    if (rakp3.status != rmcp::StatusOk) {
        Drop(*session); // the console gave up on this session
        return false;
    }
    const TAuthAlgorithm& auth = *session->algorithms.auth;
    TBytes expected;
    if (!rmcp::ComputeRakp3Code(auth, session->user->password, session->context, expected)) return false;
    // The sizes are compared first because the comparison after it reads expected.size() bytes
    // from both buffers.
    if (rakp3.keyExchangeCode.size() != expected.size() ||
        !EqualConstantTime(expected.data(), rakp3.keyExchangeCode.data(), expected.size())) {
        rakp4.status = rmcp::StatusInvalidIntegrityCheck;
        Drop(*session);
        return SendHandshake(rmcp::PayloadRakp4, rmcp::EncodeRakp4(rakp4), reply);
    }
    if (!rmcp::DeriveSessionKeys(auth, session->user->password, session->context, session->keys) ||
        !rmcp::ComputeRakp4Check(auth, session->keys, session->context, rakp4.integrityCheck))
        return false;
    session->state = TState::active;
    // A session starts at user level, or lower if its maximum is lower; a console allowed more has
    // to raise it with Set Session Privilege.
    session->privilege = std::min<uint8_t>(rmcp::PrivilegeUser, session->maximumPrivilege);
    session->inbound.Reset();
    session->outboundSequence = 0;
    session->lastUsedMs = clock.NowMilliseconds();
    session->rakp3Received = payload;
    session->rakp4Sent = rmcp::EncodeRakp4(rakp4);
    return SendHandshake(rmcp::PayloadRakp4, session->rakp4Sent, reply);
}

bool TLanServer::HandleSessionPacket(const uint8_t* datagram, size_t size, const rmcp::TV20Header& header,
                                     TBytes& reply)
{
    TSession* session = FindByBmcId(header.sessionId, TState::active);
    if (session == nullptr) return false;
    // Points at the session's own keys, so the session must not be dropped before the reply is
    // encoded.
    const rmcp::TProtection protection{session->algorithms.integrity, session->algorithms.confidentiality,
                                       &session->keys};
    TBytes payload;
    rmcp::TIpmiMessage request, response;
    // The packet must open under the session's keys before its sequence number reaches the replay
    // window, so a forged packet cannot use up numbers. One that fails any of these checks does
    // not extend the idle time either.
    if (!rmcp::OpenV20Payload(datagram, size, header, protection, payload) ||
        !session->inbound.Accept(header.sequence) || !rmcp::DecodeRequest(payload, request))
        return false;
    session->lastUsedMs = clock.NowMilliseconds();
    const uint32_t consoleId = session->consoleSessionId;
    TBytes message;
    bool encoded = false;
    if (AnswerOnce(session, request, response) && rmcp::EncodeResponse(response, message)) {
        // Sequence 0 is for packets outside a session, so the count goes from 0xFFFFFFFF to 1; the
        // first answer of a session also carries 1.
        if (++session->outboundSequence == 0) session->outboundSequence = 1;
        encoded = rmcp::EncodeV20(rmcp::PayloadIpmi, consoleId, session->outboundSequence, message, &protection, reply);
    }
    // The session may have ended with this very request (Close Session, or a
    // graceful reset, also one whose answer was lost): its answer still goes
    // out under the old keys, then the session is gone.
    if (silentUntilMs > clock.NowMilliseconds()) DropAll();
    else if (session->state == TState::free) Drop(*session);
    return encoded;
}

// A console that got no answer sends the request again with the same IPMI
// sequence number (and a new session sequence number): the BMC may have
// executed it already, so it gets the answer it was given, as a careful BMC
// does, instead of a second execution of, say, Update Firmware.
bool TLanServer::AnswerOnce(TSession* session, const rmcp::TIpmiMessage& request, rmcp::TIpmiMessage& response)
{
    bool forwarded = false;
    if (const rmcp::TIpmiMessage* earlier = session->answers.Find(request, forwarded)) {
        response = *earlier;
        // Answers the LAN side made itself are repeated without telling the BMC, which never saw
        // the request.
        if (forwarded)
            backend.NoteRepeated(request.netFnLun, request.command, request.data, response.completionCode,
                                 response.data);
        return true;
    }
    bool answerLost = false;
    const bool answered = Answer(session, request, response, forwarded, answerLost);
    // A lost answer is kept too, so the resend gets it. When the BMC gave none, nothing is kept
    // and the resend is forwarded as if new.
    if (answered || answerLost) session->answers.Remember(request, response, forwarded);
    return answered;
}

// Tries the session commands first, then the channel commands, and forwards what is left. Refusals
// are answers too: they return true with a completion code, and false means that nothing is sent.
bool TLanServer::Answer(TSession* session, const rmcp::TIpmiMessage& request, rmcp::TIpmiMessage& response,
                        bool& forwarded, bool& answerLost)
{
    const uint8_t netFn = request.netFnLun >> 2;
    response = request;
    response.netFnLun = static_cast<uint8_t>(((netFn | 1) << 2) | (request.netFnLun & 3));
    response.data.clear();
    response.completionCode = 0;
    if (netFn == lananswers::NetFnApp && request.command == lananswers::SetSessionPrivilege) {
        // Level 0, or no data at all, changes nothing and only reports the current level. With a
        // maximum of 3, asking for 4 gives completion code 0x81.
        const uint8_t wanted = request.data.empty() ? 0 : (request.data[0] & rmcp::PrivilegeMask);
        if (wanted > session->maximumPrivilege) {
            response.completionCode = PrivilegeNotAvailable;
            return true;
        }
        if (wanted != 0) session->privilege = wanted;
        response.data = {session->privilege};
        return true;
    }
    if (netFn == lananswers::NetFnApp && request.command == lananswers::CloseSession) {
        // Fewer than four bytes give number 0, which no lookup matches, so the console gets the
        // invalid session code.
        const uint32_t id = request.data.size() >= 4 ? GetLittleEndian32(request.data.data()) : 0;
        TSession* target = FindByBmcId(id, TState::active);
        if (target == nullptr) {
            response.completionCode = InvalidSessionToClose;
            return true;
        }
        // Another session can go at once, but this one's keys are still needed to seal the answer,
        // so it is only marked here.
        if (target != session) Drop(*target);
        else session->state = TState::free; // dropped once the answer is sealed
        return true;
    }
    if (lananswers::AnswerChannelCommand(netFn, request.command, request.data, settings.allowNoAuthentication,
                                         response.completionCode, response.data))
        return true;
    // The current level counts, not the maximum: an administrator who has not raised the session
    // yet is refused as well.
    if (NeedsAdministrator(netFn) && session->privilege < rmcp::PrivilegeAdministrator) {
        response.completionCode = lananswers::InsufficientPrivilege;
        return true;
    }
    const TForwardResult result =
        backend.Forward(request.netFnLun, request.command, request.data, response.completionCode, response.data);
    if (result == TForwardResult::noAnswer) return false;
    forwarded = true;
    answerLost = result == TForwardResult::answerLost;
    // The silence begins even when the answer is lost, because the BMC did execute the reset. At
    // time 10000 with a silence of 5000, datagrams are ignored up to 14999 and served again from
    // 15000. HandleSessionPacket sees the new time and drops every session.
    if (netFn == NetFnOem && request.command == GracefulReset && response.completionCode == 0)
        silentUntilMs = clock.NowMilliseconds() + settings.resetSilenceMs;
    return !answerLost;
}

TLanServer::TSession* TLanServer::FindByBmcId(uint32_t bmcSessionId, TState state)
{
    // Dropped slots hold number 0, so 0 must never match.
    for (auto& session : sessions)
        if (session->state == state && session->bmcSessionId == bmcSessionId && bmcSessionId != 0) return session.get();
    return nullptr;
}

// Active sessions are left out, so a late or made-up RAKP 1 cannot disturb an established session.
TLanServer::TSession* TLanServer::FindByBmcIdInHandshake(uint32_t bmcSessionId)
{
    TSession* session = FindByBmcId(bmcSessionId, TState::opened);
    return session != nullptr ? session : FindByBmcId(bmcSessionId, TState::challenged);
}

// Finds a session only until its RAKP 1 is accepted; after that the same console number opens a
// new one.
TLanServer::TSession* TLanServer::FindOpenedFor(uint32_t consoleSessionId)
{
    for (auto& session : sessions)
        if (session->state == TState::opened && session->consoleSessionId == consoleSessionId && consoleSessionId != 0)
            return session.get();
    return nullptr;
}

TLanServer::TSession* TLanServer::TakeSlot(std::string_view sender)
{
    std::vector<TSlotUse> uses;
    for (const auto& session : sessions) {
        TSlotUse use;
        use.kind = session->state == TState::free     ? TSlotUse::TKind::free
                   : session->state == TState::active ? TSlotUse::TKind::established
                                                      : TSlotUse::TKind::halfOpen;
        use.sender = session->sender;
        use.lastUsedMs = session->lastUsedMs;
        uses.push_back(use);
    }
    const int chosen = ChooseSlotForOpenSession(uses, sender, clock.NowMilliseconds(), settings.halfOpenTimeoutMs / 2);
    if (chosen < 0) return nullptr;
    TSession& session = *sessions[static_cast<size_t>(chosen)];
    if (session.state != TState::free) Drop(session);
    return &session;
}

void TLanServer::Drop(TSession& session)
{
    session.state = TState::free;
    session.keys.Wipe();
    WipeBytes(session.context.userName);
    session.context = rmcp::TRakpContext{};
    session.user = nullptr;
    WipeBytes(session.rakp2Sent);
    WipeBytes(session.rakp3Received);
    WipeBytes(session.rakp1Received);
    WipeBytes(session.rakp4Sent);
    session.openResponse.clear();
    session.answers.Clear();
    session.bmcSessionId = 0;
    session.consoleSessionId = 0;
    session.sender.clear();
}

void TLanServer::DropAll()
{
    for (auto& session : sessions) Drop(*session);
}

void TLanServer::ExpireIdle(uint64_t nowMs)
{
    for (auto& session : sessions) {
        if (session->state == TState::free) continue;
        const uint32_t limitMs =
            session->state == TState::active ? settings.sessionTimeoutMs : settings.halfOpenTimeoutMs;
        // The limit itself is still allowed: last used at 1000 with a limit of 60000, a session
        // survives at 61000 and is dropped at 61001.
        if (nowMs - session->lastUsedMs > limitMs) Drop(*session);
    }
}
