// HMAC and MD5 through libcrypto: no home-made primitives. The algorithm
// objects are fetched once and kept, and a session's HMAC is keyed once,
// since a fetch by name or a keying on every packet costs more than the
// hash itself.
#include "Digests.h"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

struct TKeyedHmac::TContext {
    EVP_MAC_CTX* mac = nullptr;
};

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

const uint8_t NoByte = 0;

} // namespace

TKeyedHmac::TKeyedHmac() = default;

TKeyedHmac::~TKeyedHmac()
{
    Release();
}

void TKeyedHmac::Release()
{
    if (context != nullptr) EVP_MAC_CTX_free(context->mac);
    context.reset();
    WipeBytes(keyedWith);
}

bool TKeyedHmac::Key(TDigest digest, const uint8_t* key, size_t keyLength)
{
    Release();
    EVP_MAC_CTX* mac = Hmac() == nullptr ? nullptr : EVP_MAC_CTX_new(Hmac());
    if (mac == nullptr) return false;
    char* name = const_cast<char*>(DigestName(digest));
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, name, 0),
                                     OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(mac, keyLength == 0 ? &NoByte : key, keyLength, parameters) != 1) {
        EVP_MAC_CTX_free(mac);
        return false;
    }
    context = std::make_unique<TContext>();
    context->mac = mac;
    keyedDigest = digest;
    keyedWith.assign(key, key + keyLength);
    return true;
}

// The context is left ready for the next message: a new init without a key
// starts again from the pads hashed when it was keyed.
bool TKeyedHmac::Compute(const uint8_t* data, size_t length, uint8_t* out, size_t outLength)
{
    if (context == nullptr) return false;
    uint8_t code[EVP_MAX_MD_SIZE];
    size_t codeLength = 0;
    const bool done = EVP_MAC_update(context->mac, length == 0 ? &NoByte : data, length) == 1 &&
                      EVP_MAC_final(context->mac, code, &codeLength, sizeof code) == 1 && outLength <= codeLength &&
                      EVP_MAC_init(context->mac, nullptr, 0, nullptr) == 1;
    if (done) std::copy(code, code + outLength, out);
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
