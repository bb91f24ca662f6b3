// Integrity algorithm 4: HMAC-SHA256 keyed with K1, the first 16 bytes.
#pragma once
#include "TIntegrityAlgorithm.h"

class TIntegrityHmacSha256_128 : public TIntegrityAlgorithm {
public:
    TIntegrityAlgorithmNumber Number() const override { return TIntegrityAlgorithmNumber::hmacSha256_128; }
    size_t CodeLength() const override { return 16; }
    [[nodiscard]] bool Compute(const TSessionKeys& keys, const uint8_t* data, size_t length,
                               uint8_t* out) const override;
};
