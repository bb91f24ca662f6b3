// The RMCP datagram of IPMI over LAN, decoded and encoded in one place: the
// RMCP header, the IPMI 1.5 session header (used before a session exists)
// and the IPMI 2.0 session header with its integrity trailer and encrypted
// payloads. Decoding checks every length against the datagram.
#pragma once
#include "TConfidentialityAlgorithm.h"
#include "TIntegrityAlgorithm.h"

namespace rmcp {

constexpr size_t RmcpHeaderSize = 4;
constexpr uint8_t RmcpVersion = 0x06;
constexpr uint8_t RmcpNoAck = 0xFF;
constexpr uint8_t RmcpClassIpmi = 0x07;
constexpr uint8_t AuthTypeNone = 0x00;
constexpr uint8_t AuthTypeRmcpPlus = 0x06;
constexpr size_t V15HeaderSize = RmcpHeaderSize + 10; // auth type, sequence, session ID, length
constexpr size_t V20HeaderSize = RmcpHeaderSize + 12; // auth type, payload type, session ID, sequence, length
constexpr uint8_t NextHeader = 0x07;
constexpr uint8_t IntegrityPadByte = 0xFF;
// Largest datagram either side sends or takes; every request of 255 data
// bytes fits under every carried suite with room to spare.
constexpr size_t MaximumDatagram = 1024;

constexpr uint8_t PayloadIpmi = 0x00;
constexpr uint8_t PayloadOem = 0x02;
constexpr uint8_t PayloadOpenSessionRequest = 0x10;
constexpr uint8_t PayloadOpenSessionResponse = 0x11;
constexpr uint8_t PayloadRakp1 = 0x12;
constexpr uint8_t PayloadRakp2 = 0x13;
constexpr uint8_t PayloadRakp3 = 0x14;
constexpr uint8_t PayloadRakp4 = 0x15;
constexpr uint8_t PayloadEncryptedBit = 0x80;
constexpr uint8_t PayloadAuthenticatedBit = 0x40;
constexpr uint8_t PayloadTypeMask = 0x3F;

static_assert(V15HeaderSize == 14, "IPMI 1.5 header ends at 14");
static_assert(V20HeaderSize == 16, "IPMI 2.0 header ends at 16");

// How packets of one session are protected; integrity and confidentiality
// none leave them in the clear.
struct TProtection {
    const TIntegrityAlgorithm* integrity = nullptr;
    const TConfidentialityAlgorithm* confidentiality = nullptr;
    const TSessionKeys* keys = nullptr;
};

struct TV20Header {
    uint8_t payloadType = 0; // without the two flag bits
    bool encrypted = false;
    bool authenticated = false;
    uint32_t sessionId = 0;
    uint32_t sequence = 0;
    size_t payloadOffset = 0;
    size_t payloadLength = 0;
};

struct TV15Packet {
    uint32_t sessionId = 0;
    uint32_t sequence = 0;
    TBytes message;
};

enum class TDatagramKind { invalid, v15, v20 };

// What kind of IPMI datagram this is, from the RMCP header and auth type.
TDatagramKind ClassifyDatagram(const uint8_t* datagram, size_t size);

// IPMI 1.5 datagrams without authentication code (auth type none only).
[[nodiscard]] bool DecodeV15(const uint8_t* datagram, size_t size, TV15Packet& packet);
[[nodiscard]] bool EncodeV15(uint32_t sessionId, uint32_t sequence, const TBytes& message, TBytes& datagram);

// Reads the IPMI 2.0 header and checks that the payload (and, when the
// packet says it is authenticated, a trailer) lies inside the datagram.
// Nothing in it is to be trusted until OpenV20Payload has verified it.
[[nodiscard]] bool DecodeV20Header(const uint8_t* datagram, size_t size, TV20Header& header);

// Verifies the integrity code (constant time) before anything else, then
// decrypts. The packet's flags must match the session's protection.
[[nodiscard]] bool OpenV20Payload(const uint8_t* datagram, size_t size, const TV20Header& header,
                                  const TProtection& protection, TBytes& payload);

// Builds a datagram; protection nullptr for packets outside a session
// (open session and RAKP messages). False when it would not fit.
[[nodiscard]] bool EncodeV20(uint8_t payloadType, uint32_t sessionId, uint32_t sequence, const TBytes& payload,
                             const TProtection* protection, TBytes& datagram);

} // namespace rmcp
