// The RMCP+ session of the LAN library. Every answer is checked before use:
// integrity first (constant time), then the session ID, the replay window
// and the IPMI sequence; anything else is dropped as if it never came.
#include "TLanSession.h"
#include "RequestKinds.h"
#include "RmcpPacket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using rmcp::CloseSession;
using rmcp::GetChannelAuthCapabilities;
using rmcp::NetFnApp;
using rmcp::SetSessionPrivilege;
// Channel 0x0E stands for the channel the request arrives on; bit 7 asks for the IPMI 2.0 extended
// data, which AskCapabilities then tests in the answer.
constexpr uint8_t CurrentChannelWithV20 = 0x8E;
constexpr uint8_t ExtendedCapabilitiesBit = 0x80;
constexpr uint8_t ChannelSpeaksV20Bit = 0x02;
constexpr size_t CapabilitiesLength = 8;
// The network function sits in the upper six bits and the LUN in the lower two, so the shift
// leaves LUN 0.
constexpr uint8_t AppNetFnLun = NetFnApp << 2;

// A plain memcmp is enough here: both random numbers travel unencrypted in the handshake, so the
// time it takes reveals nothing secret.
bool SameRandom(const rmcp::TRandom& a, const rmcp::TRandom& b)
{
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// CheckParameters calls this after ruling out the verdict carried, so the default branch only has
// to serve the refusals without a text of their own.
const char* SuiteRefusal(TSuiteVerdict verdict)
{
    switch (verdict) {
    case TSuiteVerdict::needsRc4:
        return "the cipher suite needs xRC4 confidentiality, which is not carried (use suite 3, 8, 12 or 17)";
    case TSuiteVerdict::noAuthentication:
        return "the cipher suite logs in without a password check (authentication none); it is refused";
    case TSuiteVerdict::incoherent: return "integrity or confidentiality without authentication has no keys";
    default: return "the cipher suite names an unknown algorithm";
    }
}

// The head every handshake answer shares: tag, status, two bytes, and the
// console's session ID. An answer whose head names another message or
// another console is not ours and is dropped.
constexpr size_t HandshakeHeadSize = 8;
// The size test comes first, so that reading byte 0 and bytes 4 to 7 stays inside the payload.
bool HeadNames(const TBytes& payload, uint8_t tag, uint32_t consoleId)
{
    return payload.size() >= HandshakeHeadSize && payload[0] == tag &&
           GetLittleEndian32(payload.data() + 4) == consoleId;
}

// An answer of ours: the BMC accepted (status 0), or refused with a reason.
bool AcceptStatus(uint8_t status, const char* message, std::string& reason)
{
    if (status == rmcp::StatusUnauthorizedName) {
        reason = "the BMC does not know the user name";
        return false;
    }
    if (status != rmcp::StatusOk) {
        reason = std::string("the BMC refused at its ") + message + " (RMCP+ status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

std::string CutShort(const char* message, size_t size)
{
    return std::string("the BMC's ") + message + " is cut short (" + std::to_string(size) + " bytes)";
}

constexpr const char* NotListening =
    "the BMC's RMCP+ port is unreachable (ICMP port unreachable): nothing listens there, the BMC may be resetting";

std::string RequestName(uint8_t netFnLun, uint8_t command)
{
    char text[40];
    std::snprintf(text, sizeof text, "request 0x%02X/0x%02X", netFnLun, command);
    return text;
}

} // namespace

// Ends a session still open on the BMC as well, so destroying the object can take up to one
// attempt time-out while the BMC's answer is awaited.
TLanSession::~TLanSession()
{
    Close();
}

// Drops whatever session the object held, then takes over the parameters and the password. The
// password in given is wiped even when the login fails, so a caller must fill it in again before
// another Open. Every failure after that ends in Close, which leaves no port, and Request then
// reports that the session is not open.
bool TLanSession::Open(TLanParameters& given, std::string& reason)
{
    Close();
    parameters.userName = given.userName;
    parameters.password = given.password;
    WipeBytes(given.password);
    parameters.address = given.address;
    parameters.port = given.port;
    parameters.auth = given.auth;
    parameters.integrity = given.integrity;
    parameters.confidentiality = given.confidentiality;
    parameters.attemptTimeoutMs = given.attemptTimeoutMs;
    // With 0 attempts Exchange would send nothing, and the deadline computed from the attempts
    // would already have passed.
    parameters.attempts = given.attempts == 0 ? 1 : given.attempts;
    parameters.deadlineMs = given.deadlineMs;
    if (!CheckParameters(reason)) {
        Close();
        return false;
    }
    port = openPort(parameters.address, parameters.port, reason);
    if (!port) {
        Close();
        return false;
    }
    // A step that got no answer starts the whole login again, within one
    // deadline; a BMC that answered and refused is not asked again.
    const uint64_t deadline = DeadlineFromNow();
    // Only a silent step comes round again. Establish clears reason as it starts, so the text that
    // remains tells of the last try and not of an earlier one.
    while (port->NowMilliseconds() < deadline) {
        const TEstablished result = Establish(deadline, reason);
        if (result == TEstablished::opened) return true;
        if (result == TEstablished::refused) break;
    }
    // Covers a deadline that passed before the first Establish could run and leave a text.
    if (reason.empty()) reason = "the BMC did not answer";
    Close();
    return false;
}

// One budget covers a whole login, or a whole Request with any new session it needs. Without a
// configured deadline, 4 attempts of 1000 ms give 2 * 4 * 1000 = 8000 ms. The clock belongs to the
// port, so the port must be open before this is called.
uint64_t TLanSession::DeadlineFromNow() const
{
    const uint64_t budget = parameters.deadlineMs != 0
                                ? parameters.deadlineMs
                                : 2ull * parameters.attempts * static_cast<uint64_t>(parameters.attemptTimeoutMs);
    return port->NowMilliseconds() + budget;
}

// Runs before the port is opened, so a bad setting fails without a datagram. SelectSuite also
// fills algorithms, which ExchangeRakp dereferences and the session packets use; no login step may
// run before it has succeeded.
bool TLanSession::CheckParameters(std::string& reason)
{
    if (parameters.userName.size() > rmcp::MaximumUserName) {
        reason = "the user name is longer than the 16 bytes an RMCP+ login carries";
        return false;
    }
    if (parameters.password.size() > rmcp::MaximumPasswordKey) {
        reason = "the password is longer than the 20 bytes of an RMCP+ key";
        return false;
    }
    const TSuiteVerdict verdict =
        SelectSuite(parameters.auth, parameters.integrity, parameters.confidentiality, false, algorithms);
    if (verdict != TSuiteVerdict::carried) {
        reason = SuiteRefusal(verdict);
        return false;
    }
    return true;
}

// Runs one login from a blank state. Each step needs what the one before left in context: the
// session IDs, then the random numbers, then the keys. Here opened means only that a step passed,
// and the first other result ends the login. Request calls this too when its session has gone.
TLanSession::TEstablished TLanSession::Establish(uint64_t deadline, std::string& reason)
{
    reason.clear();
    Forget();
    TEstablished result = AskCapabilities(deadline, reason);
    if (result == TEstablished::opened) result = OpenSession(deadline, reason);
    if (result == TEstablished::opened) result = ExchangeRakp(deadline, reason);
    if (result != TEstablished::opened) return result;
    // Set before the privilege is raised, because that request already travels inside the session
    // and CloseOnBmc does nothing for a session that is not active.
    active = true;
    // SealRequest counts up before it uses the number, so the first packet of the session carries
    // 1. The inbound window starts afresh too, as the numbers of an earlier session mean nothing
    // in this one.
    outboundSequence = 0;
    inbound.Reset();
    result = RaisePrivilege(deadline, reason);
    if (result != TEstablished::opened) {
        // The BMC already holds a session at this point, so it is told to close it. A wait of 0
        // sends the request without listening for the answer. Forget must come after, since
        // sealing needs the keys and the session ID.
        CloseOnBmc(0);
        Forget();
        return result;
    }
    ++sessionsOpened;
    return TEstablished::opened;
}

// Turns an unanswered exchange into a login result. Both silence and an unreachable port become
// silent, which lets Open start the login again until its deadline; a datagram that could not
// leave becomes refused and ends it.
TLanSession::TEstablished TLanSession::Silence(TExchange outcome, const char* step, std::string& reason)
{
    if (outcome == TExchange::refused) reason = NotListening;
    else if (outcome == TExchange::notSent) {
        reason = "the datagram to the BMC could not be sent";
        return TEstablished::refused; // trying again at once would only spin
    } else reason = std::string("the BMC did not answer the ") + step;
    return TEstablished::silent;
}

// Asks outside any session, in an IPMI 1.5 packet with session ID 0 and sequence 0. The request is
// encoded once and the same bytes go out on each attempt, so a late answer to an earlier send
// still matches.
TLanSession::TEstablished TLanSession::AskCapabilities(uint64_t deadline, std::string& reason)
{
    rmcp::TIpmiMessage request = NewRequest(AppNetFnLun, GetChannelAuthCapabilities,
                                            TBytes{CurrentChannelWithV20, rmcp::PrivilegeAdministrator});
    TBytes message, datagram;
    if (!rmcp::EncodeRequest(request, message) || !rmcp::EncodeV15(0, 0, message, datagram)) {
        reason = "the capabilities request could not be encoded";
        return TEstablished::refused;
    }
    rmcp::TIpmiMessage response;
    uint32_t sends = 0;
    const TExchange outcome = Exchange(
        [&](TBytes& out) {
            out = datagram;
            return true;
        },
        deadline,
        [&](const uint8_t* data, size_t size) {
            rmcp::TV15Packet packet;
            return rmcp::DecodeV15(data, size, packet) && rmcp::DecodeResponse(packet.message, response) &&
                   MatchesRequest(request, response);
        },
        sends);
    if (outcome != TExchange::answered) return Silence(outcome, "Get Channel Authentication Capabilities", reason);
    // The length is tested before bytes 1 and 3 are read. Byte 1 must say that extended data is
    // present, for instance 0x80, before the IPMI 2.0 bit in byte 3, for instance 0x02, is given
    // any meaning.
    if (response.completionCode != 0 || response.data.size() < CapabilitiesLength ||
        (response.data[1] & ExtendedCapabilitiesBit) == 0 || (response.data[3] & ChannelSpeaksV20Bit) == 0) {
        reason = "the BMC does not offer IPMI 2.0 (RMCP+) sessions on this channel";
        return TEstablished::refused;
    }
    return TEstablished::opened;
}

TLanSession::TEstablished TLanSession::OpenSession(uint64_t deadline, std::string& reason)
{
    rmcp::TOpenSessionRequest request;
    request.tag = ++messageTag;
    request.privilege = rmcp::PrivilegeAdministrator;
    uint8_t id[4];
    // Session ID 0 marks packets outside a session, and Handshake tells them apart by it, so a
    // random 0 is drawn again.
    do {
        if (!FillRandom(id, sizeof id)) {
            reason = "no random numbers for the console's session ID";
            return TEstablished::refused;
        }
        context.consoleSessionId = GetLittleEndian32(id);
    } while (context.consoleSessionId == 0);
    request.consoleSessionId = context.consoleSessionId;
    request.auth = parameters.auth;
    request.integrity = parameters.integrity;
    request.confidentiality = parameters.confidentiality;
    TBytes payload;
    const TEstablished heard =
        Handshake(rmcp::PayloadOpenSessionRequest, rmcp::EncodeOpenSessionRequest(request),
                  rmcp::PayloadOpenSessionResponse, request.tag, deadline, payload, "Open Session Request", reason);
    if (heard != TEstablished::opened) return heard;
    rmcp::TOpenSessionResponse response;
    if (!rmcp::DecodeOpenSessionResponse(payload, response)) {
        reason = CutShort("Open Session Response", payload.size());
        return TEstablished::refused;
    }
    if (!AcceptStatus(response.status, "Open Session Response", reason)) return TEstablished::refused;
    // The BMC must take the suite as asked: a weaker answer is a downgrade.
    if (response.auth != parameters.auth || response.integrity != parameters.integrity ||
        response.confidentiality != parameters.confidentiality || response.bmcSessionId == 0) {
        reason = "the BMC answered with other algorithms than the cipher suite asks for";
        return TEstablished::refused;
    }
    context.bmcSessionId = response.bmcSessionId;
    return TEstablished::opened;
}

// Both sides prove that they know the password without sending it. RAKP 2 proves the BMC's side
// and is checked before RAKP 3 gives the console's proof; RAKP 4 then confirms the derived keys.
// The codes are computed from context, so its fields must be filled in before each computation and
// must equal what was sent or received.
TLanSession::TEstablished TLanSession::ExchangeRakp(uint64_t deadline, std::string& reason)
{
    const TAuthAlgorithm& auth = *algorithms.auth;
    rmcp::TRakp1 rakp1;
    rakp1.tag = ++messageTag;
    rakp1.bmcSessionId = context.bmcSessionId;
    if (!FillRandom(rakp1.consoleRandom.data(), rakp1.consoleRandom.size())) {
        reason = "no random numbers for RAKP 1";
        return TEstablished::refused;
    }
    // The same byte goes into the packet and into context, since the check values cover it; a
    // difference between the two would make a correct password fail.
    rakp1.role = rmcp::PrivilegeAdministrator | rmcp::NameOnlyLookupBit;
    rakp1.userName.assign(parameters.userName.begin(), parameters.userName.end());
    context.consoleRandom = rakp1.consoleRandom;
    context.role = rakp1.role;
    context.userName = rakp1.userName;

    TBytes payload;
    TEstablished heard = Handshake(rmcp::PayloadRakp1, rmcp::EncodeRakp1(rakp1), rmcp::PayloadRakp2, rakp1.tag,
                                   deadline, payload, "RAKP 1", reason);
    if (heard != TEstablished::opened) return heard;
    rmcp::TRakp2 rakp2;
    if (!rmcp::DecodeRakp2(payload, rakp2)) {
        reason = CutShort("RAKP 2", payload.size());
        return TEstablished::refused;
    }
    if (!AcceptStatus(rakp2.status, "RAKP 2", reason)) return TEstablished::refused;
    // Taken over before the BMC has proved itself, because the expected code is computed from
    // these values. A failure below ends the login, and the next Establish starts with an empty
    // context.
    context.bmcRandom = rakp2.bmcRandom;
    context.bmcGuid = rakp2.bmcGuid;
    TBytes expected;
    if (!rmcp::ComputeRakp2Code(auth, parameters.password, context, expected)) {
        reason = "the RAKP 2 check value could not be computed";
        return TEstablished::refused;
    }
    // A code of the wrong length is a broken answer, not a wrong password.
    if (rakp2.keyExchangeCode.size() != expected.size()) {
        reason = "the BMC's RAKP 2 carries a key exchange code of " + std::to_string(rakp2.keyExchangeCode.size()) +
                 " bytes where the cipher suite has " + std::to_string(expected.size());
        return TEstablished::refused;
    }
    // Reads expected.size() bytes from both buffers, which the length test above has made
    // possible.
    if (!EqualConstantTime(expected.data(), rakp2.keyExchangeCode.data(), expected.size())) {
        reason = "the password does not match the BMC's (RAKP 2 check failed)";
        return TEstablished::refused;
    }
    // Each side must contribute a random number of its own. An echo ends the login before any code
    // from the console or any session key is computed.
    if (SameRandom(context.bmcRandom, context.consoleRandom)) {
        reason = "the BMC echoed the console's random number";
        return TEstablished::refused;
    }

    rmcp::TRakp3 rakp3;
    rakp3.tag = ++messageTag;
    rakp3.bmcSessionId = context.bmcSessionId;
    // The keys are derived before RAKP 3 is sent because the check of RAKP 4 below is computed
    // with them.
    if (!rmcp::ComputeRakp3Code(auth, parameters.password, context, rakp3.keyExchangeCode) ||
        !rmcp::DeriveSessionKeys(auth, parameters.password, context, keys)) {
        reason = "the session keys could not be computed";
        return TEstablished::refused;
    }
    heard = Handshake(rmcp::PayloadRakp3, rmcp::EncodeRakp3(rakp3), rmcp::PayloadRakp4, rakp3.tag, deadline, payload,
                      "RAKP 3", reason);
    if (heard != TEstablished::opened) return heard;
    rmcp::TRakp4 rakp4;
    if (!rmcp::DecodeRakp4(payload, rakp4)) {
        reason = CutShort("RAKP 4", payload.size());
        return TEstablished::refused;
    }
    if (!AcceptStatus(rakp4.status, "RAKP 4", reason)) return TEstablished::refused;
    TBytes check;
    // The lengths are compared before the contents, so a short check value is never read past its
    // end. All three failures give the same reason.
    if (!rmcp::ComputeRakp4Check(auth, keys, context, check) || rakp4.integrityCheck.size() != check.size() ||
        !EqualConstantTime(check.data(), rakp4.integrityCheck.data(), check.size())) {
        reason = "the BMC's RAKP 4 integrity check value is wrong";
        return TEstablished::refused;
    }
    return TEstablished::opened;
}

// The first request carried inside the new session, so it relies on the keys, the session IDs and
// the reset sequence numbers. Any completion code other than 0 counts as a refusal, and Establish
// then closes the session.
TLanSession::TEstablished TLanSession::RaisePrivilege(uint64_t deadline, std::string& reason)
{
    const rmcp::TIpmiMessage request =
        NewRequest(AppNetFnLun, SetSessionPrivilege, TBytes{rmcp::PrivilegeAdministrator});
    TLanAnswer answer;
    uint32_t sends = 0;
    const TExchange outcome = Carry(request, deadline, answer, sends);
    if (outcome != TExchange::answered) return Silence(outcome, "Set Session Privilege Level", reason);
    if (answer.completionCode != 0) {
        reason = "the BMC did not grant the Administrator privilege to the user";
        return TEstablished::refused;
    }
    return TEstablished::opened;
}

// Sends one login message outside the session, with session ID 0, sequence 0 and no protection,
// and leaves the payload of the matching reply in answer. Resends are identical and keep their
// tag, so the reply to any of them is accepted, while one to an earlier step fails on its type or
// tag.
TLanSession::TEstablished TLanSession::Handshake(uint8_t sendType, const TBytes& payload, uint8_t wantedType,
                                                 uint8_t tag, uint64_t deadline, TBytes& answer, const char* step,
                                                 std::string& reason)
{
    TBytes datagram;
    if (!rmcp::EncodeV20(sendType, 0, 0, payload, nullptr, datagram)) {
        reason = std::string("the ") + step + " could not be encoded";
        return TEstablished::refused;
    }
    uint32_t sends = 0;
    const TExchange outcome = Exchange(
        [&](TBytes& out) {
            out = datagram;
            return true;
        },
        deadline,
        [&](const uint8_t* data, size_t size) {
            rmcp::TV20Header header;
            return rmcp::DecodeV20Header(data, size, header) && header.payloadType == wantedType &&
                   header.sessionId == 0 && rmcp::OpenV20Payload(data, size, header, rmcp::TProtection{}, answer) &&
                   HeadNames(answer, tag, context.consoleSessionId);
        },
        sends);
    if (outcome != TExchange::answered) return Silence(outcome, step, reason);
    return TEstablished::opened;
}

// Resends until accept takes a datagram, the attempts run out or the deadline passes. build runs
// anew for each attempt, which lets a session request get a fresh sequence number while a
// handshake message repeats its bytes. sends counts the datagrams that left, and Request relies on
// it to judge whether the BMC may have acted.
TLanSession::TExchange TLanSession::Exchange(const TDatagramBuilder& build, uint64_t deadline,
                                             const TAnswerFilter& accept, uint32_t& sends)
{
    sends = 0;
    for (uint32_t attempt = 0; attempt < parameters.attempts; ++attempt) {
        const uint64_t now = port->NowMilliseconds();
        if (now >= deadline) break;
        TBytes datagram;
        if (!build(datagram)) return TExchange::notSent;
        // The last wait is cut to what the deadline leaves: with 300 ms to go and a time-out of
        // 1000 ms, it lasts 300 ms.
        const uint32_t waitMs = static_cast<uint32_t>(std::min<uint64_t>(parameters.attemptTimeoutMs, deadline - now));
        const TExchange outcome = SendAndWait(datagram, waitMs, accept);
        // Once an earlier datagram has left, a failed send must not read as never sent, since the
        // BMC may have taken the earlier one.
        if (outcome == TExchange::notSent) return sends == 0 ? TExchange::notSent : TExchange::silent;
        ++sends;
        if (outcome != TExchange::silent) return outcome;
    }
    return TExchange::silent;
}

// Sends once, then reads until a datagram passes accept or the time is up. The end is fixed at the
// start, so datagrams that do not match cannot prolong the wait. An answer that arrives after a
// port unreachable still counts. With waitMs 0 the loop never runs.
TLanSession::TExchange TLanSession::SendAndWait(const TBytes& datagram, uint32_t waitMs, const TAnswerFilter& accept)
{
    if (!port->Send(datagram.data(), datagram.size())) return TExchange::notSent;
    uint8_t buffer[rmcp::MaximumDatagram];
    bool refused = false;
    const uint64_t deadline = port->NowMilliseconds() + waitMs;
    for (uint64_t now = port->NowMilliseconds(); now < deadline; now = port->NowMilliseconds()) {
        size_t size = 0;
        const TReceiveResult received =
            port->Receive(buffer, sizeof buffer, size, static_cast<uint32_t>(deadline - now));
        if (received == TReceiveResult::refused) {
            // Nothing listens: wait out this send's time all the same, so
            // that a BMC coming back is not flooded.
            refused = true;
            continue;
        }
        if (received != TReceiveResult::datagram) break;
        if (accept(buffer, size)) return TExchange::answered;
    }
    return refused ? TExchange::refused : TExchange::silent;
}

rmcp::TIpmiMessage TLanSession::NewRequest(uint8_t netFnLun, uint8_t command, const TBytes& data)
{
    rmcp::TIpmiMessage request;
    request.netFnLun = netFnLun;
    request.command = command;
    // The sequence has six bits above the two LUN bits and wraps after 63: a counter at 65 gives
    // 65 & 0x3F = 1, stored as 0x04.
    request.sequenceLun = static_cast<uint8_t>((requestSequence++ & 0x3F) << 2);
    request.data = data;
    return request;
}

// An answer carries the request's network function with the lowest bit set, so 0x2E is answered by
// 0x2F. The mask 0xFC leaves the LUN bits out of the comparison. The sequence keeps a late answer
// to one request from passing for the answer to the next.
bool TLanSession::MatchesRequest(const rmcp::TIpmiMessage& request, const rmcp::TIpmiMessage& response) const
{
    const uint8_t answerNetFn = static_cast<uint8_t>((request.netFnLun >> 2) | 1);
    return (response.netFnLun >> 2) == answerNetFn && response.command == request.command &&
           (response.sequenceLun & 0xFC) == (request.sequenceLun & 0xFC) &&
           response.requesterAddress == request.requesterAddress;
}

bool TLanSession::ReadSessionPacket(const uint8_t* datagram, size_t size, TBytes& payload)
{
    rmcp::TV20Header header;
    if (!rmcp::DecodeV20Header(datagram, size, header) || header.payloadType != rmcp::PayloadIpmi ||
        header.sessionId != context.consoleSessionId)
        return false;
    const rmcp::TProtection protection{algorithms.integrity, algorithms.confidentiality, &keys};
    if (!rmcp::OpenV20Payload(datagram, size, header, protection, payload)) return false;
    // The window is touched last, once the packet has opened correctly. Otherwise a damaged packet
    // with a high number could move it on and make genuine answers look old.
    return inbound.Accept(header.sequence);
}

bool TLanSession::SealRequest(const rmcp::TIpmiMessage& request, TBytes& datagram)
{
    TBytes message;
    // 0 belongs to packets outside a session, so the counter goes from 0xFFFFFFFF to 1. Every
    // resend gets a new number, as a repeated one could be dropped as a duplicate.
    if (++outboundSequence == 0) outboundSequence = 1;
    const rmcp::TProtection protection{algorithms.integrity, algorithms.confidentiality, &keys};
    return rmcp::EncodeRequest(request, message) &&
           rmcp::EncodeV20(rmcp::PayloadIpmi, context.bmcSessionId, outboundSequence, message, &protection, datagram);
}

// Carries one request through the session. Resends differ in their session sequence but keep the
// same IPMI sequence, so the reply to any of them matches. answer is written only on success,
// because a rejected datagram may have left its content in response.
TLanSession::TExchange TLanSession::Carry(const rmcp::TIpmiMessage& request, uint64_t deadline, TLanAnswer& answer,
                                          uint32_t& sends)
{
    rmcp::TIpmiMessage response;
    const TExchange outcome = Exchange([&](TBytes& datagram) { return SealRequest(request, datagram); }, deadline,
                                       [&](const uint8_t* data, size_t size) {
                                           TBytes payload;
                                           return ReadSessionPacket(data, size, payload) &&
                                                  rmcp::DecodeResponse(payload, response) &&
                                                  MatchesRequest(request, response);
                                       },
                                       sends);
    if (outcome == TExchange::answered) {
        answer.completionCode = response.completionCode;
        answer.data = response.data;
    }
    return outcome;
}

bool TLanSession::Request(uint8_t netFnLun, uint8_t command, const uint8_t* data, size_t length, TLanAnswer& answer,
                          std::string& reason)
{
    reason.clear();
    mayHaveReached = false;
    if (!port) {
        reason = "the session is not open";
        return false;
    }
    if (length > rmcp::MaximumMessageData) {
        reason = "the request holds more data than an IPMI message carries";
        return false;
    }
    const uint64_t deadline = DeadlineFromNow();
    const TBytes body(data, data + length);
    bool renewed = false;
    for (;;) {
        // A session the BMC ended (a reset) or never had: the request has
        // not left yet, so a new session may carry it.
        if (!active && Establish(deadline, reason) != TEstablished::opened) {
            reason = "no new session for the " + RequestName(netFnLun, command) + ": " + reason;
            return false;
        }
        const rmcp::TIpmiMessage request = NewRequest(netFnLun, command, body);
        uint32_t sends = 0;
        const TExchange outcome = Carry(request, deadline, answer, sends);
        // A send that the BMC's port refused never arrived; any other send
        // may have been taken even when no answer came back.
        if ((outcome == TExchange::silent && sends > 0) || (outcome == TExchange::refused && sends > 1))
            mayHaveReached = true;
        if (outcome == TExchange::answered) {
            // The BMC ends every session as it resets: the next request opens
            // a new one at once instead of waiting for an answer first.
            if (IsGracefulReset(netFnLun, command) && answer.completionCode == 0) Forget();
            return true;
        }
        if (outcome == TExchange::notSent) {
            reason = "the " + RequestName(netFnLun, command) + " could not be sent to the BMC";
            return false;
        }
        if (outcome == TExchange::silent) {
            reason = "the BMC did not answer the " + RequestName(netFnLun, command) + " (" + std::to_string(sends) +
                     " sends in the same session)";
            if (IsGracefulReset(netFnLun, command)) Forget(); // it may be resetting
            return false;
        }
        // Port unreachable: the BMC stopped listening, and no session lives
        // through that. Only a request it cannot have taken, or one that
        // changes nothing, goes into a new session.
        Forget();
        const bool neverArrived = sends == 1;
        if (renewed || (!neverArrived && !IsSafeToRepeat(netFnLun, command))) {
            reason =
                std::string(NotListening) + (renewed ? ""
                                                     : "; the " + RequestName(netFnLun, command) +
                                                           " may have been executed before, so it is not sent again");
            return false;
        }
        renewed = true;
    }
}

// Tells the BMC to free its session slot, in a single send without retries. The result is ignored
// because the session is given up here either way. It needs the keys and the BMC's session ID, so
// it must run before Forget.
void TLanSession::CloseOnBmc(uint32_t waitMs)
{
    if (!active || !port) return;
    TBytes id;
    PutLe32(id, context.bmcSessionId);
    const rmcp::TIpmiMessage request = NewRequest(AppNetFnLun, CloseSession, id);
    TBytes datagram;
    if (SealRequest(request, datagram))
        (void)SendAndWait(datagram, waitMs, [&](const uint8_t* data, size_t size) {
            TBytes payload;
            rmcp::TIpmiMessage response;
            return ReadSessionPacket(data, size, payload) && rmcp::DecodeResponse(payload, response) &&
                   MatchesRequest(request, response);
        });
    active = false;
}

// Drops the session on this side only; the BMC is not told. The port and the parameters, password
// included, stay, so Establish can log in again. The user name is wiped before context is
// replaced, as the assignment alone need not clear the old bytes.
void TLanSession::Forget()
{
    active = false;
    keys.Wipe();
    WipeBytes(context.userName);
    context = rmcp::TRakpContext{};
}

// The order matters: the BMC is told while port, keys and session ID still exist, and only then
// are they dropped. A second call sends nothing, since the session is no longer active. With the
// password wiped, only a new Open can log in again.
void TLanSession::Close()
{
    CloseOnBmc(parameters.attemptTimeoutMs);
    Forget();
    port.reset();
    WipeBytes(parameters.password);
    parameters.userName.clear();
}
