// Little-endian field helpers and the secret-handling primitives of the
// RMCP+ code, on OpenSSL's libcrypto.
#include "RmcpBytes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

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

void WipeBytes(TBytes& bytes)
{
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

bool EqualConstantTime(const uint8_t* a, const uint8_t* b, size_t length)
{
    return CRYPTO_memcmp(a, b, length) == 0;
}

bool FillRandom(uint8_t* out, size_t length)
{
    return RAND_bytes(out, static_cast<int>(length)) == 1;
}
