// The confidentiality family of the RMCP+ cipher suites: how a session
// packet's payload is encrypted. One class per algorithm number.
#pragma once
#include "contracts/CipherSuites.h"
#include "TSessionKeys.h"

class TConfidentialityAlgorithm {
public:
    virtual ~TConfidentialityAlgorithm() = default;
    virtual TConfidentialityAlgorithmNumber Number() const = 0;
    // Most bytes the encryption adds to a payload (initialisation vector,
    // padding, pad length).
    virtual size_t MaximumOverhead() const = 0;
    [[nodiscard]] virtual bool Encrypt(const TSessionKeys& keys, const TBytes& plain, TBytes& out) const = 0;
    // False when the payload is not a well-formed ciphertext.
    [[nodiscard]] virtual bool Decrypt(const TSessionKeys& keys, const uint8_t* data, size_t length,
                                       TBytes& out) const = 0;
};
