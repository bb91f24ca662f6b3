// HMAC and MD5 through Windows' CNG (bcrypt). The algorithm providers are
// opened once and kept; a session's HMAC is keyed once into a template hash
// object, and each code is computed on a duplicate of it, so a packet costs
// the hash of the message and not the keying.
#include "Digests.h"

#include <algorithm>

#include <windows.h>

#include <bcrypt.h>

struct TKeyedHmac::TContext {
    BCRYPT_HASH_HANDLE keyed = nullptr;
};

namespace {

const wchar_t* AlgorithmName(TDigest digest)
{
    switch (digest) {
    case TDigest::sha1: return BCRYPT_SHA1_ALGORITHM;
    case TDigest::md5: return BCRYPT_MD5_ALGORITHM;
    case TDigest::sha256: return BCRYPT_SHA256_ALGORITHM;
    }
    return L"";
}

BCRYPT_ALG_HANDLE OpenProvider(TDigest digest, ULONG flags)
{
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, AlgorithmName(digest), nullptr, flags))) return nullptr;
    return provider;
}

BCRYPT_ALG_HANDLE HmacProvider(TDigest digest)
{
    static BCRYPT_ALG_HANDLE const sha1 = OpenProvider(TDigest::sha1, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    static BCRYPT_ALG_HANDLE const md5 = OpenProvider(TDigest::md5, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    static BCRYPT_ALG_HANDLE const sha256 = OpenProvider(TDigest::sha256, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    switch (digest) {
    case TDigest::sha1: return sha1;
    case TDigest::md5: return md5;
    case TDigest::sha256: return sha256;
    }
    return nullptr;
}

BCRYPT_ALG_HANDLE Md5Provider()
{
    static BCRYPT_ALG_HANDLE const md5 = OpenProvider(TDigest::md5, 0);
    return md5;
}

// CNG takes lengths as ULONG; nothing of a packet comes near that limit.
bool FitsUlong(size_t length)
{
    return length <= 0xFFFFFFFFu;
}

uint8_t NoByte = 0;

// The whole digest of data through the hash object, which is destroyed.
bool FinishInto(BCRYPT_HASH_HANDLE hash, const uint8_t* data, size_t length, uint8_t* code, size_t codeLength)
{
    const bool done = FitsUlong(length) &&
                      BCRYPT_SUCCESS(BCryptHashData(hash, length == 0 ? &NoByte : const_cast<uint8_t*>(data),
                                                    static_cast<ULONG>(length), 0)) &&
                      BCRYPT_SUCCESS(BCryptFinishHash(hash, code, static_cast<ULONG>(codeLength), 0));
    BCryptDestroyHash(hash);
    return done;
}

} // namespace

TKeyedHmac::TKeyedHmac() = default;

TKeyedHmac::~TKeyedHmac()
{
    Release();
}

void TKeyedHmac::Release()
{
    if (context != nullptr && context->keyed != nullptr) BCryptDestroyHash(context->keyed);
    context.reset();
    WipeBytes(keyedWith);
}

bool TKeyedHmac::Key(TDigest digest, const uint8_t* key, size_t keyLength)
{
    Release();
    BCRYPT_ALG_HANDLE provider = HmacProvider(digest);
    if (provider == nullptr || !FitsUlong(keyLength)) return false;
    BCRYPT_HASH_HANDLE keyed = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(provider, &keyed, nullptr, 0,
                                         keyLength == 0 ? &NoByte : const_cast<uint8_t*>(key),
                                         static_cast<ULONG>(keyLength), 0)))
        return false;
    context = std::make_unique<TContext>();
    context->keyed = keyed;
    keyedDigest = digest;
    keyedWith.assign(key, key + keyLength);
    return true;
}

// The template stays untouched: each message hashes on a duplicate of it.
bool TKeyedHmac::Compute(const uint8_t* data, size_t length, uint8_t* out, size_t outLength)
{
    const size_t codeLength = DigestLength(keyedDigest);
    if (context == nullptr || outLength > codeLength) return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptDuplicateHash(context->keyed, &hash, nullptr, 0, 0))) return false;
    uint8_t code[32];
    const bool done = FinishInto(hash, data, length, code, codeLength);
    if (done) std::copy(code, code + outLength, out);
    SecureZeroMemory(code, sizeof code); // the codes are keys in the key derivation
    return done;
}

bool Md5Digest(const TBytes& parts, TBytes& out)
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (Md5Provider() == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(Md5Provider(), &hash, nullptr, 0, nullptr, 0, 0)))
        return false;
    uint8_t code[16];
    if (!FinishInto(hash, parts.data(), parts.size(), code, sizeof code)) return false;
    out.assign(code, code + sizeof code);
    return true;
}
