// Little-endian appends of the RMCP+ code. The secret-handling primitives
// come from the system's cryptography (SecretBytesOpenSsl, SecretBytesCng).
#include "RmcpBytes.h"

void PutLe16(TBytes& out, uint16_t value)
{
    uint8_t bytes[2];
    PutLittleEndian16(bytes, value);
    Append(out, bytes, sizeof bytes);
}

void PutLe32(TBytes& out, uint32_t value)
{
    uint8_t bytes[4];
    PutLittleEndian32(bytes, value);
    Append(out, bytes, sizeof bytes);
}

void Append(TBytes& out, const uint8_t* data, size_t length)
{
    if (length != 0) out.insert(out.end(), data, data + length);
}

void Append(TBytes& out, const TBytes& data)
{
    out.insert(out.end(), data.begin(), data.end());
}
