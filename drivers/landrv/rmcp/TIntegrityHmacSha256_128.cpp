// TIntegrityHmacSha256_128: HMAC keyed with K1 once per session, cut to the code length.
#include "TIntegrityHmacSha256_128.h"
#include "Digests.h"

bool TIntegrityHmacSha256_128::Compute(const TSessionKeys& keys, const uint8_t* data, size_t length, uint8_t* out) const
{
    return SessionHmac(TDigest::sha256, keys.k1, keys.integrityState, data, length, out, CodeLength());
}
