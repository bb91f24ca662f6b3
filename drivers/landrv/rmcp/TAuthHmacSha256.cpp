// The keyed hash of TAuthHmacSha256 through libcrypto's HMAC.
#include "TAuthHmacSha256.h"
#include "Digests.h"

bool TAuthHmacSha256::Sign(const TBytes& key, const TBytes& data, TBytes& out) const
{
    return HmacDigest(TDigest::sha256, key.data(), key.size(), data.data(), data.size(), out);
}
