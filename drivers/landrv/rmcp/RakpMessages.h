// The session establishment payloads of RMCP+: Open Session Request and
// Response and RAKP messages 1 to 4, with their fixed offsets.
#pragma once
#include "RmcpBytes.h"

#include <array>

namespace rmcp {

// Defines the in-memory form of the messages that set up a session, along with their sizes, status
// codes and privilege values. The exchange runs from the open session request and response through
// RAKP 1, 2, 3 and 4, with the two sides taking turns. Each side picks its own session ID, and
// later messages carry the ID of the side they are sent to. The fixed sizes are wire layout, so
// changing one means changing the encoder and decoder that use it.
constexpr size_t RandomLength = 16;
constexpr size_t GuidLength = 16;
constexpr size_t MaximumUserName = 16;
constexpr size_t MaximumPasswordKey = 20;
constexpr size_t OpenSessionRequestSize = 32;
constexpr size_t OpenSessionResponseSize = 36;
// Includes the name length byte at offset 27; the name itself follows.
constexpr size_t Rakp1FixedSize = 28;
// An 8-byte head, the 16-byte random number and the 16-byte GUID; the code follows.
constexpr size_t Rakp2FixedSize = 40;
constexpr size_t Rakp3FixedSize = 8;
constexpr size_t Rakp4FixedSize = 8;
// Shares the role byte with the privilege: 0x14 is this bit plus administrator, and masking with
// PrivilegeMask gives 0x04.
constexpr uint8_t NameOnlyLookupBit = 0x10;
constexpr uint8_t PrivilegeMask = 0x0F;
constexpr uint8_t PrivilegeHighest = 0x00;
constexpr uint8_t PrivilegeUser = 0x02;
constexpr uint8_t PrivilegeAdministrator = 0x04;

// RMCP+ status codes of the session establishment messages.
constexpr uint8_t StatusOk = 0x00;
constexpr uint8_t StatusNoResources = 0x01;
constexpr uint8_t StatusInvalidSessionId = 0x02;
constexpr uint8_t StatusInvalidRole = 0x09;
constexpr uint8_t StatusUnauthorizedRole = 0x0A;
constexpr uint8_t StatusInvalidNameLength = 0x0C;
constexpr uint8_t StatusUnauthorizedName = 0x0D;
constexpr uint8_t StatusInvalidIntegrityCheck = 0x0F;
constexpr uint8_t StatusNoCipherSuiteMatch = 0x11;
constexpr uint8_t StatusIllegalParameter = 0x12;

using TRandom = std::array<uint8_t, RandomLength>;
using TGuid = std::array<uint8_t, GuidLength>;

struct TOpenSessionRequest {
    uint8_t tag = 0;
    uint8_t privilege = 0;
    uint32_t consoleSessionId = 0;
    // Algorithm numbers; decoding keeps only their low six bits.
    uint8_t auth = 0, integrity = 0, confidentiality = 0;
};

// The BMC session ID and the algorithms are sent and decoded only when status is StatusOk.
struct TOpenSessionResponse {
    uint8_t tag = 0;
    uint8_t status = 0;
    uint8_t privilege = 0;
    uint32_t consoleSessionId = 0;
    uint32_t bmcSessionId = 0;
    uint8_t auth = 0, integrity = 0, confidentiality = 0;
};

struct TRakp1 {
    uint8_t tag = 0;
    uint32_t bmcSessionId = 0;
    TRandom consoleRandom{};
    uint8_t role = 0; // privilege with the name-only lookup bit
    TBytes userName;  // at most 16 bytes
};

// With a status other than StatusOk, the fields after consoleSessionId are neither sent nor
// decoded.
struct TRakp2 {
    uint8_t tag = 0;
    uint8_t status = 0;
    uint32_t consoleSessionId = 0;
    TRandom bmcRandom{};
    TGuid bmcGuid{};
    TBytes keyExchangeCode;
};

struct TRakp3 {
    uint8_t tag = 0;
    uint8_t status = 0;
    uint32_t bmcSessionId = 0;
    // Variable length and possibly empty after decoding, so its size must be checked before it is
    // compared.
    TBytes keyExchangeCode;
};

struct TRakp4 {
    uint8_t tag = 0;
    uint8_t status = 0;
    uint32_t consoleSessionId = 0;
    TBytes integrityCheck;
};

TBytes EncodeOpenSessionRequest(const TOpenSessionRequest& message);
// On false the struct may be partly overwritten.
[[nodiscard]] bool DecodeOpenSessionRequest(const TBytes& in, TOpenSessionRequest& message);
TBytes EncodeOpenSessionResponse(const TOpenSessionResponse& message);
// A response with a non-zero status may stop after the console session ID.
[[nodiscard]] bool DecodeOpenSessionResponse(const TBytes& in, TOpenSessionResponse& message);
// A name longer than MaximumUserName is cut, not refused.
TBytes EncodeRakp1(const TRakp1& message);
[[nodiscard]] bool DecodeRakp1(const TBytes& in, TRakp1& message);
TBytes EncodeRakp2(const TRakp2& message);
[[nodiscard]] bool DecodeRakp2(const TBytes& in, TRakp2& message);
TBytes EncodeRakp3(const TRakp3& message);
[[nodiscard]] bool DecodeRakp3(const TBytes& in, TRakp3& message);
TBytes EncodeRakp4(const TRakp4& message);
[[nodiscard]] bool DecodeRakp4(const TBytes& in, TRakp4& message);

} // namespace rmcp
