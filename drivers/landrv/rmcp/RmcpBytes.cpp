// Little-endian appends and the secret-handling primitives of the
// RMCP+ code, on OpenSSL's libcrypto.
#include "RmcpBytes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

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
