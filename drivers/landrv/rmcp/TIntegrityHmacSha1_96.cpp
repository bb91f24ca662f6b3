// TIntegrityHmacSha1_96: HMAC keyed with K1 once per session, cut to the code length.
#include "TIntegrityHmacSha1_96.h"
#include "Digests.h"

bool TIntegrityHmacSha1_96::Compute(const TSessionKeys& keys, const uint8_t* data, size_t length, uint8_t* out) const
{
    return SessionHmac(TDigest::sha1, keys.k1, keys.integrityState, data, length, out, CodeLength());
}
