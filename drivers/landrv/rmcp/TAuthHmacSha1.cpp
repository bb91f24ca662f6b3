// The keyed hash of TAuthHmacSha1 through libcrypto's HMAC.
#include "TAuthHmacSha1.h"
#include "Digests.h"

bool TAuthHmacSha1::Sign(const TBytes& key, const TBytes& data, TBytes& out) const
{
    return HmacDigest(TDigest::sha1, key.data(), key.size(), data.data(), data.size(), out);
}
