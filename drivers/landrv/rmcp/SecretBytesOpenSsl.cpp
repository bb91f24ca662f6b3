// The secret-handling primitives of the RMCP+ code on libcrypto: wiping,
// constant-time comparison and the random source.
#include "RmcpBytes.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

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
