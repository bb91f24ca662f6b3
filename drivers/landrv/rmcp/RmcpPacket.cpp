// Encoding and decoding of RMCP datagrams with IPMI 1.5 and 2.0 session
// headers; the integrity code covers the auth type byte through the
// next-header byte, padded with 0xFF to a multiple of four bytes.
#include "RmcpPacket.h"

#include <cstring>

namespace rmcp {

namespace {

// Builds and parses RMCP datagrams that carry either a 1.5 or a 2.0 session header. On receipt
// ClassifyDatagram picks the format; a 2.0 packet then goes through DecodeV20Header, which only
// locates the payload, and OpenV20Payload, which verifies and decrypts it with the session's
// TProtection. EncodeV20 works the other way round, encrypting first and then computing the
// integrity code over the encrypted bytes. Both directions share IntegrityPadLength, so they agree
// on where the trailer lies.
constexpr size_t AuthTypeOffset = 4;
constexpr size_t V20PayloadTypeOffset = 5;
constexpr size_t V20SessionIdOffset = 6;
constexpr size_t V20SequenceOffset = 10;
constexpr size_t V20LengthOffset = 14;
constexpr size_t V15SequenceOffset = 5;
constexpr size_t V15SessionIdOffset = 9;
constexpr size_t V15LengthOffset = 13;
// Size of the stack buffer that receives a computed code; OpenV20Payload refuses algorithms with
// longer codes.
constexpr size_t MaximumCode = 32;
static_assert(V20LengthOffset + 2 == V20HeaderSize, "payload follows the length");
static_assert(V15LengthOffset + 1 == V15HeaderSize, "message follows the length");

void PutRmcpHeader(TBytes& out)
{
    out.push_back(RmcpVersion);
    out.push_back(0x00);
    out.push_back(RmcpNoAck);
    out.push_back(RmcpClassIpmi);
}

// No protection, no algorithm and the algorithm none all count as unauthenticated. Callers rely on
// a true result to dereference protection and its integrity pointer.
bool IsAuthenticated(const TProtection* protection)
{
    return protection && protection->integrity && protection->integrity->Number() != TIntegrityAlgorithmNumber::none;
}

bool IsEncrypted(const TProtection* protection)
{
    return protection && protection->confidentiality &&
           protection->confidentiality->Number() != TConfidentialityAlgorithmNumber::none;
}

// Makes the covered bytes, including the pad length and next-header bytes, a multiple of four.
// With 29 bytes covered so far, 31 % 4 is 3, so one pad byte brings the total to 32. With 30 the
// inner result is 4, which the outer modulo turns into no padding.
size_t IntegrityPadLength(size_t coveredSoFar)
{
    // coveredSoFar runs from the auth type through the payload; the pad
    // length and next-header bytes follow the pad.
    return (4 - (coveredSoFar + 2) % 4) % 4;
}

} // namespace

TDatagramKind ClassifyDatagram(const uint8_t* datagram, size_t size)
{
    // The smaller header size is enough for the bytes read below; the longer 2.0 header is checked
    // once the auth type is known.
    if (size < V15HeaderSize || size > MaximumDatagram) return TDatagramKind::invalid;
    if (datagram[0] != RmcpVersion || datagram[3] != RmcpClassIpmi) return TDatagramKind::invalid;
    if (datagram[AuthTypeOffset] == AuthTypeRmcpPlus)
        return size >= V20HeaderSize ? TDatagramKind::v20 : TDatagramKind::invalid;
    if (datagram[AuthTypeOffset] == AuthTypeNone) return TDatagramKind::v15;
    return TDatagramKind::invalid;
}

bool DecodeV15(const uint8_t* datagram, size_t size, TV15Packet& packet)
{
    if (ClassifyDatagram(datagram, size) != TDatagramKind::v15) return false;
    const size_t length = datagram[V15LengthOffset];
    // The length byte comes from the sender, so it is checked before the copy. Bytes after the
    // message are ignored.
    if (V15HeaderSize + length > size) return false;
    packet.sequence = GetLittleEndian32(datagram + V15SequenceOffset);
    packet.sessionId = GetLittleEndian32(datagram + V15SessionIdOffset);
    packet.message.assign(datagram + V15HeaderSize, datagram + V15HeaderSize + length);
    return true;
}

bool EncodeV15(uint32_t sessionId, uint32_t sequence, const TBytes& message, TBytes& datagram)
{
    // The 1.5 header has a single length byte, so 255 is the limit.
    if (message.size() > 0xFF) return false;
    datagram.clear();
    PutRmcpHeader(datagram);
    datagram.push_back(AuthTypeNone);
    PutLe32(datagram, sequence);
    PutLe32(datagram, sessionId);
    datagram.push_back(static_cast<uint8_t>(message.size()));
    Append(datagram, message);
    return true;
}

bool DecodeV20Header(const uint8_t* datagram, size_t size, TV20Header& header)
{
    if (ClassifyDatagram(datagram, size) != TDatagramKind::v20) return false;
    const uint8_t typeByte = datagram[V20PayloadTypeOffset];
    // The low six bits are the type and the top two are flags: 0xC0 is an encrypted and
    // authenticated IPMI payload, type 0x00.
    header.payloadType = typeByte & PayloadTypeMask;
    if (header.payloadType == PayloadOem) return false; // OEM payloads carry more header bytes; none is served
    header.encrypted = (typeByte & PayloadEncryptedBit) != 0;
    header.authenticated = (typeByte & PayloadAuthenticatedBit) != 0;
    header.sessionId = GetLittleEndian32(datagram + V20SessionIdOffset);
    header.sequence = GetLittleEndian32(datagram + V20SequenceOffset);
    header.payloadOffset = V20HeaderSize;
    header.payloadLength = GetLittleEndian16(datagram + V20LengthOffset);
    const size_t payloadEnd = V20HeaderSize + header.payloadLength;
    if (payloadEnd > size) return false;
    // Requires room for at least the pad length and next-header bytes. The code length depends on
    // the session's algorithm, so the exact size is left to OpenV20Payload.
    if (header.authenticated && payloadEnd + 2 > size) return false;
    return true;
}

// Expects a header that DecodeV20Header filled from this same datagram.
bool OpenV20Payload(const uint8_t* datagram, size_t size, const TV20Header& header, const TProtection& protection,
                    TBytes& payload)
{
    // The flags come from the packet itself. Without this comparison, a packet with its
    // authenticated bit cleared would skip the integrity check in a session that requires it.
    if (header.authenticated != IsAuthenticated(&protection) || header.encrypted != IsEncrypted(&protection))
        return false;
    const size_t payloadEnd = header.payloadOffset + header.payloadLength;
    if (payloadEnd > size) return false;
    if (header.authenticated) {
        const size_t codeLength = protection.integrity->CodeLength();
        const size_t padLength = IntegrityPadLength(payloadEnd - AuthTypeOffset);
        const size_t nextHeaderAt = payloadEnd + padLength + 1;
        // The trailer must fill the datagram exactly. For a 17-byte payload, payloadEnd is 33, the
        // pad is 1 and nextHeaderAt is 35, so a 12-byte code makes 48 bytes. This also keeps the
        // reads below in bounds and the code within its buffer.
        if (nextHeaderAt + 1 + codeLength != size || codeLength > MaximumCode) return false;
        uint8_t code[MaximumCode];
        if (!protection.integrity->Compute(*protection.keys, datagram + AuthTypeOffset,
                                           nextHeaderAt + 1 - AuthTypeOffset, code))
            return false;
        if (!EqualConstantTime(code, datagram + nextHeaderAt + 1, codeLength)) return false;
        // Looked at only after the code has matched, since these trailer bytes are covered by it.
        if (datagram[nextHeaderAt - 1] != padLength || datagram[nextHeaderAt] != NextHeader) return false;
    } else if (payloadEnd != size) {
        // Without a trailer the payload must end the datagram, so extra bytes are refused.
        return false;
    }
    if (!header.encrypted) {
        payload.assign(datagram + header.payloadOffset, datagram + payloadEnd);
        return true;
    }
    return protection.confidentiality->Decrypt(*protection.keys, datagram + header.payloadOffset, header.payloadLength,
                                               payload);
}

// Returns false when encryption or the integrity code fails, or when a size limit is exceeded. The
// datagram may then hold a partial or oversized packet that must not be sent.
bool EncodeV20(uint8_t payloadType, uint32_t sessionId, uint32_t sequence, const TBytes& payload,
               const TProtection* protection, TBytes& datagram)
{
    TBytes body;
    if (IsEncrypted(protection)) {
        if (!protection->confidentiality->Encrypt(*protection->keys, payload, body)) return false;
    } else {
        body = payload;
    }
    // The length field has 16 bits. The tighter MaximumDatagram limit is tested at the end, once
    // the trailer is in place.
    if (body.size() > 0xFFFF) return false;
    uint8_t typeByte = payloadType & PayloadTypeMask;
    if (IsEncrypted(protection)) typeByte |= PayloadEncryptedBit;
    if (IsAuthenticated(protection)) typeByte |= PayloadAuthenticatedBit;
    datagram.clear();
    PutRmcpHeader(datagram);
    datagram.push_back(AuthTypeRmcpPlus);
    datagram.push_back(typeByte);
    PutLe32(datagram, sessionId);
    PutLe32(datagram, sequence);
    PutLe16(datagram, static_cast<uint16_t>(body.size()));
    Append(datagram, body);
    // Without encryption, body is a plain copy of the payload.
    WipeBytes(body);
    if (IsAuthenticated(protection)) {
        // The datagram now ends with the payload, so this is the same count that OpenV20Payload
        // derives from payloadEnd.
        const size_t padLength = IntegrityPadLength(datagram.size() - AuthTypeOffset);
        datagram.insert(datagram.end(), padLength, IntegrityPadByte);
        datagram.push_back(static_cast<uint8_t>(padLength));
        datagram.push_back(NextHeader);
        // Taken before the resize so that the code does not cover itself; it is also the code's
        // offset from the auth type.
        const size_t covered = datagram.size() - AuthTypeOffset;
        // Growing may move the buffer, so the pointers for Compute are taken only afterwards.
        datagram.resize(datagram.size() + protection->integrity->CodeLength());
        if (!protection->integrity->Compute(*protection->keys, datagram.data() + AuthTypeOffset, covered,
                                            datagram.data() + AuthTypeOffset + covered))
            return false;
    }
    return datagram.size() <= MaximumDatagram;
}

} // namespace rmcp
