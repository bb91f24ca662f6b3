// Integrity algorithm 2: HMAC-MD5 keyed with K1, all 16 bytes.
#pragma once
#include "TIntegrityAlgorithm.h"

class TIntegrityHmacMd5_128 : public TIntegrityAlgorithm {
public:
    TIntegrityAlgorithmNumber Number() const override { return TIntegrityAlgorithmNumber::hmacMd5_128; }
    size_t CodeLength() const override { return 16; }
    [[nodiscard]] bool Compute(const TSessionKeys& keys, const uint8_t* data, size_t length,
                               uint8_t* out) const override;
};
