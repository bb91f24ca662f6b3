// What the HMAC of either cryptography half shares: the digest lengths, the
// one-shot codes and the session's context kept keyed across packets.
#include "Digests.h"

// HmacDigest keys a fresh context for a single code, while SessionHmac looks in the caller's state
// for one it can reuse; both end in TKeyedHmac::Compute.
size_t DigestLength(TDigest digest)
{
    switch (digest) {
    case TDigest::sha1: return 20;
    case TDigest::md5: return 16;
    case TDigest::sha256: return 32;
    }
    return 0;
}

bool TKeyedHmac::IsKeyedWith(TDigest digest, const TBytes& key) const
{
    return context != nullptr && keyedDigest == digest && keyedWith == key;
}

bool HmacDigest(TDigest digest, const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, TBytes& out)
{
    TKeyedHmac hmac;
    if (!hmac.Key(digest, key, keyLength)) return false;
    out.assign(DigestLength(digest), 0);
    return hmac.Compute(data, length, out.data(), out.size());
}

bool SessionHmac(TDigest digest, const TBytes& key, std::unique_ptr<TKeyedState>& state, const uint8_t* data,
                 size_t length, uint8_t* out, size_t outLength)
{
    // The cast gives null for an empty state as well as for one of another type, so both get a new
    // context.
    auto* hmac = dynamic_cast<TKeyedHmac*>(state.get());
    if (hmac == nullptr || !hmac->IsKeyedWith(digest, key)) {
        state = std::make_unique<TKeyedHmac>();
        hmac = static_cast<TKeyedHmac*>(state.get());
        if (!hmac->Key(digest, key.data(), key.size())) {
            // Dropping the state makes the next call key from the start instead of meeting a
            // context whose keying failed.
            state.reset();
            return false;
        }
    }
    return hmac->Compute(data, length, out, outLength);
}
