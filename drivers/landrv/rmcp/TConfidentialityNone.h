// Confidentiality algorithm 0: payloads travel in the clear.
#pragma once
#include "TConfidentialityAlgorithm.h"

class TConfidentialityNone : public TConfidentialityAlgorithm {
public:
    TConfidentialityAlgorithmNumber Number() const override { return TConfidentialityAlgorithmNumber::none; }
    size_t MaximumOverhead() const override { return 0; }
    [[nodiscard]] bool Encrypt(const TSessionKeys& keys, const TBytes& plain, TBytes& out) const override;
    [[nodiscard]] bool Decrypt(const TSessionKeys& keys, const uint8_t* data, size_t length,
                               TBytes& out) const override;
};
