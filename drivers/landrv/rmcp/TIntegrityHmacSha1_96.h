// Integrity algorithm 1: HMAC-SHA1 keyed with K1, the first 12 bytes.
#pragma once
#include "TIntegrityAlgorithm.h"

class TIntegrityHmacSha1_96 : public TIntegrityAlgorithm {
public:
    TIntegrityAlgorithmNumber Number() const override { return TIntegrityAlgorithmNumber::hmacSha1_96; }
    size_t CodeLength() const override { return 12; }
    [[nodiscard]] bool Compute(const TSessionKeys& keys, const uint8_t* data, size_t length,
                               uint8_t* out) const override;
};
