// Encoders and decoders of the RMCP+ session establishment payloads. The
// trailing codes are variable: the decoders keep whatever follows the fixed
// part, and the session code checks its length against the algorithm.
#include "RakpMessages.h"

#include <algorithm>

namespace rmcp {

namespace {

// Converts the six session establishment messages between their structs and payload bytes. The
// open session pair carries a proposal of three algorithm records, one each for authentication,
// integrity and confidentiality, and the RAKP messages carry random numbers, names and codes at
// fixed offsets. Encoders return a new buffer; decoders check the length before reading and return
// false on a malformed layout. A true result says only that the bytes parsed: the caller still has
// to look at the status and verify the codes.
constexpr uint8_t AuthPayloadType = 0x00;
constexpr uint8_t IntegrityPayloadType = 0x01;
constexpr uint8_t ConfidentialityPayloadType = 0x02;
constexpr uint8_t AlgorithmRecordLength = 0x08;
constexpr size_t ProposalOffsetInRequest = 8;
constexpr size_t ProposalOffsetInResponse = 12;
constexpr size_t ShortResponseSize = 8;
// The proposal is three 8-byte records, so the request is 8 + 24 = 32 bytes and the response 12 +
// 24 = 36.
static_assert(ProposalOffsetInRequest + 3 * AlgorithmRecordLength == OpenSessionRequestSize, "request layout");
static_assert(ProposalOffsetInResponse + 3 * AlgorithmRecordLength == OpenSessionResponseSize, "response layout");
static_assert(Rakp1FixedSize + MaximumUserName == 44, "RAKP 1 is at most 44 bytes");
static_assert(8 + RandomLength + GuidLength == Rakp2FixedSize, "RAKP 2 layout");

// Writes one 8-byte record: type, two zero bytes, record length, algorithm number, three zero
// bytes. GetProposal reads the length at index 3 and the number at index 4, so the two must change
// together.
void PutAlgorithm(TBytes& out, uint8_t type, uint8_t number)
{
    out.push_back(type);
    out.push_back(0);
    out.push_back(0);
    out.push_back(AlgorithmRecordLength);
    out.push_back(number);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
}

void PutProposal(TBytes& out, uint8_t auth, uint8_t integrity, uint8_t confidentiality)
{
    PutAlgorithm(out, AuthPayloadType, auth);
    PutAlgorithm(out, IntegrityPayloadType, integrity);
    PutAlgorithm(out, ConfidentialityPayloadType, confidentiality);
}

// The low six bits of the algorithm byte are the number.
bool GetProposal(const uint8_t* in, uint8_t& auth, uint8_t& integrity, uint8_t& confidentiality)
{
    // The two arrays run in parallel, so record i must have type i and fills number i. Records in
    // another order are refused, even if all three types are present.
    const uint8_t types[] = {AuthPayloadType, IntegrityPayloadType, ConfidentialityPayloadType};
    uint8_t* numbers[] = {&auth, &integrity, &confidentiality};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t* record = in + i * AlgorithmRecordLength;
        // An output already filled from an earlier record keeps its new value when a later record
        // fails here.
        if (record[0] != types[i] || record[3] != AlgorithmRecordLength) return false;
        *numbers[i] = record[4] & 0x3F;
    }
    return true;
}

// Writes the 8-byte start shared by RAKP 2, 3 and 4. The session ID is the receiver's: the
// console's in RAKP 2 and 4, the BMC's in RAKP 3.
void PutHead(TBytes& out, uint8_t tag, uint8_t status, uint32_t sessionId)
{
    out.push_back(tag);
    out.push_back(status);
    out.push_back(0);
    out.push_back(0);
    PutLe32(out, sessionId);
}

} // namespace

TBytes EncodeOpenSessionRequest(const TOpenSessionRequest& message)
{
    TBytes out;
    out.push_back(message.tag);
    out.push_back(message.privilege);
    out.push_back(0);
    out.push_back(0);
    PutLe32(out, message.consoleSessionId);
    PutProposal(out, message.auth, message.integrity, message.confidentiality);
    return out;
}

bool DecodeOpenSessionRequest(const TBytes& in, TOpenSessionRequest& message)
{
    // The request has no variable part, so both shorter and longer payloads are refused.
    if (in.size() != OpenSessionRequestSize) return false;
    message.tag = in[0];
    message.privilege = in[1];
    message.consoleSessionId = GetLittleEndian32(in.data() + 4);
    // The fields above are already written when the proposal is refused, so message must not be
    // used after false.
    return GetProposal(in.data() + ProposalOffsetInRequest, message.auth, message.integrity, message.confidentiality);
}

TBytes EncodeOpenSessionResponse(const TOpenSessionResponse& message)
{
    TBytes out;
    out.push_back(message.tag);
    out.push_back(message.status);
    out.push_back(message.privilege);
    out.push_back(0);
    PutLe32(out, message.consoleSessionId);
    // A refusal ends here at 8 bytes, the ShortResponseSize that the decoder accepts.
    if (message.status != StatusOk) return out;
    PutLe32(out, message.bmcSessionId);
    PutProposal(out, message.auth, message.integrity, message.confidentiality);
    return out;
}

bool DecodeOpenSessionResponse(const TBytes& in, TOpenSessionResponse& message)
{
    if (in.size() < ShortResponseSize) return false;
    message.tag = in[0];
    message.status = in[1];
    message.privilege = in[2];
    message.consoleSessionId = GetLittleEndian32(in.data() + 4);
    // Returns true for a refusal too, leaving the BMC session ID and algorithms as the caller had
    // them. Callers must test status before using those fields.
    if (message.status != StatusOk) return true;
    // Needed because the first check guarantees only 8 bytes, while the reads below go up to byte
    // 35.
    if (in.size() != OpenSessionResponseSize) return false;
    message.bmcSessionId = GetLittleEndian32(in.data() + 8);
    return GetProposal(in.data() + ProposalOffsetInResponse, message.auth, message.integrity, message.confidentiality);
}

TBytes EncodeRakp1(const TRakp1& message)
{
    TBytes out;
    out.push_back(message.tag);
    // Three zero bytes after the tag put the session ID at offset 4, where the decoder reads it.
    out.insert(out.end(), 3, 0);
    PutLe32(out, message.bmcSessionId);
    Append(out, message.consoleRandom.data(), message.consoleRandom.size());
    out.push_back(message.role);
    out.push_back(0);
    out.push_back(0);
    // Clamps the name so that the length byte always matches the bytes appended; a 20-byte name is
    // sent as its first 16 bytes.
    const size_t nameLength = std::min(message.userName.size(), MaximumUserName);
    out.push_back(static_cast<uint8_t>(nameLength));
    Append(out, message.userName.data(), nameLength);
    return out;
}

bool DecodeRakp1(const TBytes& in, TRakp1& message)
{
    if (in.size() < Rakp1FixedSize) return false;
    // Offset 27 is the last byte of the fixed part, so the size check above has to come first.
    const size_t nameLength = in[27];
    // A 5-byte name needs at least 33 bytes in all. Bytes after the name are tolerated and
    // ignored.
    if (nameLength > MaximumUserName || Rakp1FixedSize + nameLength > in.size()) return false;
    message.tag = in[0];
    message.bmcSessionId = GetLittleEndian32(in.data() + 4);
    std::copy(in.begin() + 8, in.begin() + 24, message.consoleRandom.begin());
    message.role = in[24];
    message.userName.assign(in.begin() + Rakp1FixedSize, in.begin() + static_cast<long>(Rakp1FixedSize + nameLength));
    return true;
}

TBytes EncodeRakp2(const TRakp2& message)
{
    TBytes out;
    PutHead(out, message.tag, message.status, message.consoleSessionId);
    // A refusal carries only the 8-byte head, with no random number, GUID or code.
    if (message.status != StatusOk) return out;
    Append(out, message.bmcRandom.data(), message.bmcRandom.size());
    Append(out, message.bmcGuid.data(), message.bmcGuid.size());
    Append(out, message.keyExchangeCode);
    return out;
}

bool DecodeRakp2(const TBytes& in, TRakp2& message)
{
    if (in.size() < 8) return false;
    message.tag = in[0];
    message.status = in[1];
    message.consoleSessionId = GetLittleEndian32(in.data() + 4);
    // As with the open session response, a refusal decodes successfully and leaves the random
    // number, GUID and code untouched.
    if (message.status != StatusOk) return true;
    if (in.size() < Rakp2FixedSize) return false;
    std::copy(in.begin() + 8, in.begin() + 24, message.bmcRandom.begin());
    std::copy(in.begin() + 24, in.begin() + 40, message.bmcGuid.begin());
    // A payload of exactly 40 bytes gives an empty code, which still counts as decoded.
    message.keyExchangeCode.assign(in.begin() + Rakp2FixedSize, in.end());
    return true;
}

TBytes EncodeRakp3(const TRakp3& message)
{
    TBytes out;
    PutHead(out, message.tag, message.status, message.bmcSessionId);
    // The code is appended whatever the status, unlike in RAKP 2 and 4, so a refusal is 8 bytes
    // long only if the caller leaves keyExchangeCode empty.
    Append(out, message.keyExchangeCode);
    return out;
}

bool DecodeRakp3(const TBytes& in, TRakp3& message)
{
    if (in.size() < Rakp3FixedSize) return false;
    message.tag = in[0];
    message.status = in[1];
    message.bmcSessionId = GetLittleEndian32(in.data() + 4);
    message.keyExchangeCode.assign(in.begin() + Rakp3FixedSize, in.end());
    return true;
}

TBytes EncodeRakp4(const TRakp4& message)
{
    TBytes out;
    PutHead(out, message.tag, message.status, message.consoleSessionId);
    if (message.status == StatusOk) Append(out, message.integrityCheck);
    return out;
}

bool DecodeRakp4(const TBytes& in, TRakp4& message)
{
    if (in.size() < Rakp4FixedSize) return false;
    message.tag = in[0];
    message.status = in[1];
    message.consoleSessionId = GetLittleEndian32(in.data() + 4);
    // Taken whatever the status; an 8-byte message leaves the check value empty.
    message.integrityCheck.assign(in.begin() + Rakp4FixedSize, in.end());
    return true;
}

} // namespace rmcp
