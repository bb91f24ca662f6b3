// HMAC and MD5 through libcrypto: no home-made primitives.
#include "Digests.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

const EVP_MD* DigestOf(TDigest digest)
{
    switch (digest) {
    case TDigest::sha1:
        return EVP_sha1();
    case TDigest::md5:
        return EVP_md5();
    case TDigest::sha256:
        return EVP_sha256();
    }
    return nullptr;
}

} // namespace

bool HmacDigest(TDigest digest, const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                TBytes& out)
{
    static const uint8_t noByte = 0;
    uint8_t code[EVP_MAX_MD_SIZE];
    unsigned int codeLength = 0;
    if (HMAC(DigestOf(digest), keyLength == 0 ? &noByte : key, static_cast<int>(keyLength),
             length == 0 ? &noByte : data, length, code, &codeLength) == nullptr)
        return false;
    out.assign(code, code + codeLength);
    return true;
}

bool Md5Digest(const TBytes& parts, TBytes& out)
{
    uint8_t code[EVP_MAX_MD_SIZE];
    unsigned int codeLength = 0;
    if (EVP_Digest(parts.data(), parts.size(), code, &codeLength, EVP_md5(), nullptr) != 1)
        return false;
    out.assign(code, code + codeLength);
    return true;
}
