// MD5-128 integrity: MD5 over the password (zero-padded to the full key
// length), the packet bytes and the password again.
#include "TIntegrityMd5_128.h"
#include "Digests.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t PaddedPasswordLength = 20;
}

bool TIntegrityMd5_128::Compute(const TSessionKeys& keys, const uint8_t* data, size_t length, uint8_t* out) const
{
    TBytes password(PaddedPasswordLength, 0);
    std::memcpy(password.data(), keys.passwordKey.data(), std::min(keys.passwordKey.size(), PaddedPasswordLength));
    TBytes parts;
    Append(parts, password);
    Append(parts, data, length);
    Append(parts, password);
    TBytes code;
    const bool done = Md5Digest(parts, code) && code.size() == CodeLength();
    if (done) std::memcpy(out, code.data(), CodeLength());
    WipeBytes(password);
    WipeBytes(parts);
    return done;
}
