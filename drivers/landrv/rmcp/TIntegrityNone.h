// Integrity algorithm 0: packets carry no integrity code.
#pragma once
#include "TIntegrityAlgorithm.h"

class TIntegrityNone : public TIntegrityAlgorithm {
public:
    TIntegrityAlgorithmNumber Number() const override { return TIntegrityAlgorithmNumber::none; }
    size_t CodeLength() const override { return 0; }
    [[nodiscard]] bool Compute(const TSessionKeys& keys, const uint8_t* data, size_t length,
                               uint8_t* out) const override;
};
