// The hash functions the RMCP+ algorithms are built from, and the HMAC keyed
// once per session that the integrity algorithms run on every packet. The
// system's cryptography computes them: libcrypto on Linux (DigestsOpenSsl),
// CNG on Windows (DigestsCng); this file pair holds what both share.
#pragma once
#include "RmcpBytes.h"
#include "TSessionKeys.h"

enum class TDigest { sha1, md5, sha256 };

// 20, 16 or 32 bytes.
size_t DigestLength(TDigest digest);

// out receives the whole digest length of the function (20, 16 or 32).
[[nodiscard]] bool HmacDigest(TDigest digest, const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                              TBytes& out);
[[nodiscard]] bool Md5Digest(const TBytes& parts, TBytes& out);

// An HMAC context keyed once: the digest fetched and the key's pads hashed
// when it is keyed, so each code only hashes the message. Freeing it
// cleanses the key material.
class TKeyedHmac : public TKeyedState {
public:
    TKeyedHmac();
    ~TKeyedHmac() override;
    TKeyedHmac(const TKeyedHmac&) = delete;
    TKeyedHmac& operator=(const TKeyedHmac&) = delete;

    [[nodiscard]] bool Key(TDigest digest, const uint8_t* key, size_t keyLength);
    bool IsKeyedWith(TDigest digest, const TBytes& key) const;
    // The first outLength bytes of the code (at most the digest length).
    [[nodiscard]] bool Compute(const uint8_t* data, size_t length, uint8_t* out, size_t outLength);

private:
    // The keyed context of the system's cryptography, defined by each half.
    struct TContext;
    void Release();

    std::unique_ptr<TContext> context;
    TDigest keyedDigest = TDigest::sha1;
    TBytes keyedWith;
};

// The HMAC code of a session packet keyed with key, through the context
// kept in state; the context is keyed at the first packet and again only
// when the key or the digest changed.
[[nodiscard]] bool SessionHmac(TDigest digest, const TBytes& key, std::unique_ptr<TKeyedState>& state,
                               const uint8_t* data, size_t length, uint8_t* out, size_t outLength);
