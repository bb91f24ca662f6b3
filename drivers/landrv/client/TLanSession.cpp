// The RMCP+ session of the LAN library. Every answer is checked before use:
// integrity first (constant time), then the session ID, the replay window
// and the IPMI sequence; anything else is dropped as if it never came.
#include "TLanSession.h"
#include "RmcpPacket.h"

#include <cstring>

namespace {

using rmcp::CloseSession;
using rmcp::GetChannelAuthCapabilities;
using rmcp::NetFnApp;
using rmcp::SetSessionPrivilege;
constexpr uint8_t CurrentChannelWithV20 = 0x8E;
constexpr uint8_t ExtendedCapabilitiesBit = 0x80;
constexpr uint8_t ChannelSpeaksV20Bit = 0x02;
constexpr size_t CapabilitiesLength = 8;
constexpr uint8_t AppNetFnLun = NetFnApp << 2;

bool SameRandom(const rmcp::TRandom& a, const rmcp::TRandom& b)
{
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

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

// The checks every handshake answer passes: it decoded, it answers the
// message just sent in this session, and the BMC accepted (status 0).
bool AcceptAnswer(bool decoded, uint8_t tag, uint8_t sentTag, uint32_t consoleId, uint32_t ownId, uint8_t status,
                  const char* message, std::string& reason)
{
    if (!decoded || tag != sentTag || consoleId != ownId) {
        reason = std::string("the BMC's ") + message + " does not belong to this session";
        return false;
    }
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

} // namespace

TLanSession::~TLanSession()
{
    Close();
}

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
    parameters.attempts = given.attempts == 0 ? 1 : given.attempts;
    if (!CheckParameters(reason)) {
        Close();
        return false;
    }
    port = OpenUdpPort(parameters.address, parameters.port, reason);
    if (!port) {
        Close();
        return false;
    }
    for (uint32_t attempt = 0; attempt < parameters.attempts; ++attempt) {
        if (Establish(reason)) return true;
        if (!reason.empty()) break; // the BMC answered and refused: trying again will not help
    }
    if (reason.empty()) reason = "the BMC did not answer";
    Close();
    return false;
}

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

bool TLanSession::Establish(std::string& reason)
{
    reason.clear();
    Forget();
    if (!AskCapabilities(reason) || !OpenSession(reason) || !ExchangeRakp(reason)) return false;
    active = true;
    outboundSequence = 0;
    inbound.Reset();
    if (!RaisePrivilege(reason)) {
        CloseOnBmc(parameters.attemptTimeoutMs);
        Forget();
        return false;
    }
    ++sessionsOpened;
    return true;
}

bool TLanSession::AskCapabilities(std::string& reason)
{
    rmcp::TIpmiMessage request = NewRequest(AppNetFnLun, GetChannelAuthCapabilities,
                                            TBytes{CurrentChannelWithV20, rmcp::PrivilegeAdministrator});
    TBytes message, datagram;
    if (!rmcp::EncodeRequest(request, message) || !rmcp::EncodeV15(0, 0, message, datagram)) return false;
    rmcp::TIpmiMessage response;
    const bool answered = SendAndWait(datagram, parameters.attemptTimeoutMs, [&](const uint8_t* data, size_t size) {
        rmcp::TV15Packet packet;
        return rmcp::DecodeV15(data, size, packet) && rmcp::DecodeResponse(packet.message, response) &&
               MatchesRequest(request, response);
    });
    if (!answered) return false;
    if (response.completionCode != 0 || response.data.size() < CapabilitiesLength ||
        (response.data[1] & ExtendedCapabilitiesBit) == 0 || (response.data[3] & ChannelSpeaksV20Bit) == 0) {
        reason = "the BMC does not offer IPMI 2.0 (RMCP+) sessions on this channel";
        return false;
    }
    return true;
}

bool TLanSession::OpenSession(std::string& reason)
{
    rmcp::TOpenSessionRequest request;
    request.tag = ++messageTag;
    request.privilege = rmcp::PrivilegeAdministrator;
    uint8_t id[4];
    do {
        if (!FillRandom(id, sizeof id)) return false;
        context.consoleSessionId = GetLe32(id);
    } while (context.consoleSessionId == 0);
    request.consoleSessionId = context.consoleSessionId;
    request.auth = parameters.auth;
    request.integrity = parameters.integrity;
    request.confidentiality = parameters.confidentiality;
    TBytes payload;
    if (!Handshake(rmcp::PayloadOpenSessionRequest, rmcp::EncodeOpenSessionRequest(request),
                   rmcp::PayloadOpenSessionResponse, payload))
        return false;
    rmcp::TOpenSessionResponse response;
    const bool decoded = rmcp::DecodeOpenSessionResponse(payload, response);
    if (!AcceptAnswer(decoded, response.tag, request.tag, response.consoleSessionId, context.consoleSessionId,
                      response.status, "Open Session Response", reason))
        return false;
    // The BMC must take the suite as asked: a weaker answer is a downgrade.
    if (response.auth != parameters.auth || response.integrity != parameters.integrity ||
        response.confidentiality != parameters.confidentiality || response.bmcSessionId == 0) {
        reason = "the BMC answered with other algorithms than the cipher suite asks for";
        return false;
    }
    context.bmcSessionId = response.bmcSessionId;
    return true;
}

bool TLanSession::ExchangeRakp(std::string& reason)
{
    const TAuthAlgorithm& auth = *algorithms.auth;
    rmcp::TRakp1 rakp1;
    rakp1.tag = ++messageTag;
    rakp1.bmcSessionId = context.bmcSessionId;
    if (!FillRandom(rakp1.consoleRandom.data(), rakp1.consoleRandom.size())) return false;
    rakp1.role = rmcp::PrivilegeAdministrator | rmcp::NameOnlyLookupBit;
    rakp1.userName.assign(parameters.userName.begin(), parameters.userName.end());
    context.consoleRandom = rakp1.consoleRandom;
    context.role = rakp1.role;
    context.userName = rakp1.userName;

    TBytes payload;
    if (!Handshake(rmcp::PayloadRakp1, rmcp::EncodeRakp1(rakp1), rmcp::PayloadRakp2, payload)) return false;
    rmcp::TRakp2 rakp2;
    const bool decoded2 = rmcp::DecodeRakp2(payload, rakp2);
    if (!AcceptAnswer(decoded2, rakp2.tag, rakp1.tag, rakp2.consoleSessionId, context.consoleSessionId, rakp2.status,
                      "RAKP 2", reason))
        return false;
    context.bmcRandom = rakp2.bmcRandom;
    context.bmcGuid = rakp2.bmcGuid;
    TBytes expected;
    if (!rmcp::ComputeRakp2Code(auth, parameters.password, context, expected)) return false;
    if (rakp2.keyExchangeCode.size() != expected.size() ||
        !EqualConstantTime(expected.data(), rakp2.keyExchangeCode.data(), expected.size())) {
        reason = "the password does not match the BMC's (RAKP 2 check failed)";
        return false;
    }
    if (SameRandom(context.bmcRandom, context.consoleRandom)) {
        reason = "the BMC echoed the console's random number";
        return false;
    }

    rmcp::TRakp3 rakp3;
    rakp3.tag = ++messageTag;
    rakp3.bmcSessionId = context.bmcSessionId;
    if (!rmcp::ComputeRakp3Code(auth, parameters.password, context, rakp3.keyExchangeCode) ||
        !rmcp::DeriveSessionKeys(auth, parameters.password, context, keys))
        return false;
    if (!Handshake(rmcp::PayloadRakp3, rmcp::EncodeRakp3(rakp3), rmcp::PayloadRakp4, payload)) return false;
    rmcp::TRakp4 rakp4;
    const bool decoded4 = rmcp::DecodeRakp4(payload, rakp4);
    if (!AcceptAnswer(decoded4, rakp4.tag, rakp3.tag, rakp4.consoleSessionId, context.consoleSessionId, rakp4.status,
                      "RAKP 4", reason))
        return false;
    TBytes check;
    if (!rmcp::ComputeRakp4Check(auth, keys, context, check) || rakp4.integrityCheck.size() != check.size() ||
        !EqualConstantTime(check.data(), rakp4.integrityCheck.data(), check.size())) {
        reason = "the BMC's RAKP 4 integrity check value is wrong";
        return false;
    }
    return true;
}

bool TLanSession::RaisePrivilege(std::string& reason)
{
    TLanAnswer answer;
    if (!SessionRequest(AppNetFnLun, SetSessionPrivilege, TBytes{rmcp::PrivilegeAdministrator}, answer)) return false;
    if (answer.completionCode != 0) {
        reason = "the BMC did not grant the Administrator privilege to the user";
        return false;
    }
    return true;
}

bool TLanSession::Handshake(uint8_t sendType, const TBytes& payload, uint8_t wantedType, TBytes& answer)
{
    TBytes datagram;
    if (!rmcp::EncodeV20(sendType, 0, 0, payload, nullptr, datagram)) return false;
    return SendAndWait(datagram, parameters.attemptTimeoutMs, [&](const uint8_t* data, size_t size) {
        rmcp::TV20Header header;
        return rmcp::DecodeV20Header(data, size, header) && header.payloadType == wantedType && header.sessionId == 0 &&
               rmcp::OpenV20Payload(data, size, header, rmcp::TProtection{}, answer);
    });
}

bool TLanSession::SendAndWait(const TBytes& datagram, uint32_t waitMs, const TAnswerFilter& accept)
{
    if (!port->Send(datagram.data(), datagram.size())) return false;
    uint8_t buffer[rmcp::MaximumDatagram];
    const uint64_t deadline = MonotonicMilliseconds() + waitMs;
    for (uint64_t now = MonotonicMilliseconds(); now < deadline; now = MonotonicMilliseconds()) {
        size_t size = 0;
        if (port->Receive(buffer, sizeof buffer, size, static_cast<uint32_t>(deadline - now)) !=
            TReceiveResult::datagram)
            return false;
        if (accept(buffer, size)) return true;
    }
    return false;
}

rmcp::TIpmiMessage TLanSession::NewRequest(uint8_t netFnLun, uint8_t command, const TBytes& data)
{
    rmcp::TIpmiMessage request;
    request.netFnLun = netFnLun;
    request.command = command;
    request.sequenceLun = static_cast<uint8_t>((requestSequence++ & 0x3F) << 2);
    request.data = data;
    return request;
}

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
    return inbound.Accept(header.sequence);
}

bool TLanSession::SendInSession(const rmcp::TIpmiMessage& request, uint32_t waitMs, TLanAnswer& answer)
{
    TBytes message, datagram;
    if (++outboundSequence == 0) outboundSequence = 1;
    const rmcp::TProtection protection{algorithms.integrity, algorithms.confidentiality, &keys};
    if (!rmcp::EncodeRequest(request, message) ||
        !rmcp::EncodeV20(rmcp::PayloadIpmi, context.bmcSessionId, outboundSequence, message, &protection, datagram))
        return false;
    rmcp::TIpmiMessage response;
    const bool answered = SendAndWait(datagram, waitMs, [&](const uint8_t* data, size_t size) {
        TBytes payload;
        return ReadSessionPacket(data, size, payload) && rmcp::DecodeResponse(payload, response) &&
               MatchesRequest(request, response);
    });
    if (!answered) return false;
    answer.completionCode = response.completionCode;
    answer.data = response.data;
    return true;
}

bool TLanSession::SessionRequest(uint8_t netFnLun, uint8_t command, const TBytes& data, TLanAnswer& answer)
{
    return SendInSession(NewRequest(netFnLun, command, data), parameters.attemptTimeoutMs, answer);
}

bool TLanSession::Request(uint8_t netFnLun, uint8_t command, const uint8_t* data, size_t length, TLanAnswer& answer)
{
    if (!port || length > rmcp::MaximumMessageData) return false;
    const TBytes body(data, data + length);
    for (uint32_t attempt = 0; attempt < parameters.attempts; ++attempt) {
        if (!active) {
            // The BMC lost the session (a reset ends them all): a new one
            // with the same parameters, within this request's attempts.
            std::string reason;
            if (!Establish(reason)) continue;
        }
        if (SessionRequest(netFnLun, command, body, answer)) return true;
        CloseOnBmc(0);
        Forget();
    }
    return false;
}

void TLanSession::CloseOnBmc(uint32_t waitMs)
{
    if (!active || !port) return;
    TBytes id;
    PutLe32(id, context.bmcSessionId);
    const rmcp::TIpmiMessage request = NewRequest(AppNetFnLun, CloseSession, id);
    TLanAnswer ignored;
    (void)SendInSession(request, waitMs, ignored);
    active = false;
}

void TLanSession::Forget()
{
    active = false;
    keys.Wipe();
    WipeBytes(context.userName);
    context = rmcp::TRakpContext{};
}

void TLanSession::Close()
{
    CloseOnBmc(parameters.attemptTimeoutMs);
    Forget();
    port.reset();
    WipeBytes(parameters.password);
    parameters.userName.clear();
}
