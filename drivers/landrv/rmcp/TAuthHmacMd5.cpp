// The keyed hash of TAuthHmacMd5 through libcrypto's HMAC.
#include "TAuthHmacMd5.h"
#include "Digests.h"

bool TAuthHmacMd5::Sign(const TBytes& key, const TBytes& data, TBytes& out) const
{
    return HmacDigest(TDigest::md5, key.data(), key.size(), data.data(), data.size(), out);
}
