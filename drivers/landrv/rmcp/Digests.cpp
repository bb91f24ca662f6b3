// HMAC and MD5 through libcrypto: no home-made primitives. The algorithm
// objects are fetched once and kept, since a fetch by name on every packet
// costs more than the hash itself.
#include "Digests.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace {

const char* DigestName(TDigest digest)
{
    switch (digest) {
    case TDigest::sha1: return "SHA1";
    case TDigest::md5: return "MD5";
    case TDigest::sha256: return "SHA256";
    }
    return "";
}

EVP_MAC* Hmac()
{
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

const EVP_MD* Md5()
{
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md5;
}

} // namespace

bool HmacDigest(TDigest digest, const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, TBytes& out)
{
    static const uint8_t noByte = 0;
    if (Hmac() == nullptr) return false;
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(Hmac());
    if (context == nullptr) return false;
    char* name = const_cast<char*>(DigestName(digest));
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, name, 0),
                                     OSSL_PARAM_construct_end()};
    uint8_t code[EVP_MAX_MD_SIZE];
    size_t codeLength = 0;
    const bool done = EVP_MAC_init(context, keyLength == 0 ? &noByte : key, keyLength, parameters) == 1 &&
                      EVP_MAC_update(context, length == 0 ? &noByte : data, length) == 1 &&
                      EVP_MAC_final(context, code, &codeLength, sizeof code) == 1;
    EVP_MAC_CTX_free(context);
    if (done) out.assign(code, code + codeLength);
    OPENSSL_cleanse(code, sizeof code); // the codes are keys in the key derivation
    return done;
}

bool Md5Digest(const TBytes& parts, TBytes& out)
{
    uint8_t code[EVP_MAX_MD_SIZE];
    unsigned int codeLength = 0;
    if (Md5() == nullptr || EVP_Digest(parts.data(), parts.size(), code, &codeLength, Md5(), nullptr) != 1)
        return false;
    out.assign(code, code + codeLength);
    return true;
}
