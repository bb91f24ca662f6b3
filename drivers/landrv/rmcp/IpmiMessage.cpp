// IPMI LAN message framing: a checksum over the first two bytes, another over
// the rest; a message whose checksums do not add up to zero is dropped.
#include "IpmiMessage.h"

namespace rmcp {

namespace {

// Converts a TIpmiMessage to wire bytes and back. The four public functions choose which address
// goes first and whether a completion code is present, while one shared encoder and one shared
// decoder handle the layout. Checksum returns the two's complement of the byte sum, so a block
// followed by its own checksum adds up to zero modulo 256, which is what SumsToZero tests.
uint8_t Checksum(const uint8_t* data, size_t length)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    return static_cast<uint8_t>(-sum);
}

bool SumsToZero(const uint8_t* data, size_t length)
{
    return Checksum(data, length) == 0;
}

bool Encode(uint8_t firstAddress, uint8_t netFnLun, uint8_t secondAddress, const TIpmiMessage& message, TBytes& out)
{
    if (message.data.size() > MaximumMessageData) return false;
    out.clear();
    out.push_back(firstAddress);
    out.push_back(netFnLun);
    // For bytes 0x20 and 0x18 the sum is 0x38, so 0xC8 is stored and the three bytes wrap to zero.
    out.push_back(Checksum(out.data(), 2));
    out.push_back(secondAddress);
    out.push_back(message.sequenceLun);
    out.push_back(message.command);
    if (message.hasCompletionCode) out.push_back(message.completionCode);
    Append(out, message.data);
    // Must come last: it covers index 3, the second address, through the final data byte.
    out.push_back(Checksum(out.data() + 3, out.size() - 3));
    return true;
}

bool Decode(const TBytes& in, bool withCompletionCode, TIpmiMessage& message)
{
    const size_t overhead = withCompletionCode ? ResponseOverhead : RequestOverhead;
    // The size test runs first so that the sums and fixed index reads below stay inside the
    // buffer.
    if (in.size() < overhead || !SumsToZero(in.data(), 3) || !SumsToZero(in.data() + 3, in.size() - 3)) return false;
    message.netFnLun = in[1];
    message.sequenceLun = in[4];
    message.command = in[5];
    message.hasCompletionCode = withCompletionCode;
    message.completionCode = withCompletionCode ? in[6] : 0;
    const size_t dataStart = withCompletionCode ? 7 : 6;
    // Drops the trailing checksum; a 7-byte request gives the empty range 6 to 6.
    message.data.assign(in.begin() + static_cast<long>(dataStart), in.end() - 1);
    return true;
}

} // namespace

bool EncodeRequest(const TIpmiMessage& message, TBytes& out)
{
    // Works on a copy so that a completion code set by the caller is not sent in a request.
    TIpmiMessage request = message;
    request.hasCompletionCode = false;
    return Encode(message.responderAddress, message.netFnLun, message.requesterAddress, request, out);
}

bool DecodeRequest(const TBytes& in, TIpmiMessage& message)
{
    if (!Decode(in, false, message)) return false;
    message.responderAddress = in[0];
    message.requesterAddress = in[3];
    return true;
}

bool EncodeResponse(const TIpmiMessage& message, TBytes& out)
{
    TIpmiMessage response = message;
    response.hasCompletionCode = true;
    return Encode(message.requesterAddress, message.netFnLun, message.responderAddress, response, out);
}

bool DecodeResponse(const TBytes& in, TIpmiMessage& message)
{
    if (!Decode(in, true, message)) return false;
    message.requesterAddress = in[0];
    message.responderAddress = in[3];
    return true;
}

} // namespace rmcp
