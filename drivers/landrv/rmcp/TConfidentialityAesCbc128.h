// Confidentiality algorithm 1: AES-128 in CBC mode keyed with the first 16 bytes of K2, a fresh initialisation vector
// per packet.
#pragma once
#include "TConfidentialityAlgorithm.h"

class TConfidentialityAesCbc128 : public TConfidentialityAlgorithm {
public:
    TConfidentialityAlgorithmNumber Number() const override { return TConfidentialityAlgorithmNumber::aesCbc128; }
    size_t MaximumOverhead() const override { return 32; }
    [[nodiscard]] bool Encrypt(const TSessionKeys& keys, const TBytes& plain, TBytes& out) const override;
    [[nodiscard]] bool Decrypt(const TSessionKeys& keys, const uint8_t* data, size_t length,
                               TBytes& out) const override;
};
