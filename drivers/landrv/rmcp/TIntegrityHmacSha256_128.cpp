// TIntegrityHmacSha256_128: HMAC keyed with K1, cut to the code length.
#include "TIntegrityHmacSha256_128.h"
#include "Digests.h"

#include <cstring>

bool TIntegrityHmacSha256_128::Compute(const TSessionKeys& keys, const uint8_t* data, size_t length, uint8_t* out) const
{
    TBytes code;
    if (!HmacDigest(TDigest::sha256, keys.k1.data(), keys.k1.size(), data, length, code) || code.size() < CodeLength())
        return false;
    std::memcpy(out, code.data(), CodeLength());
    WipeBytes(code);
    return true;
}
