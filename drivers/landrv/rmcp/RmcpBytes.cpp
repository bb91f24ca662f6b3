// Little-endian field helpers of the RMCP+ code. The secret-handling
// primitives come from the system's cryptography (SecretBytesOpenSsl,
// SecretBytesCng).
#include "RmcpBytes.h"

void PutLe16(TBytes& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(TBytes& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint16_t GetLe16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

uint32_t GetLe32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

void Append(TBytes& out, const uint8_t* data, size_t length)
{
    if (length != 0) out.insert(out.end(), data, data + length);
}

void Append(TBytes& out, const TBytes& data)
{
    out.insert(out.end(), data.begin(), data.end());
}
