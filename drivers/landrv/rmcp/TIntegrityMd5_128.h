// Integrity algorithm 3: MD5 over the password, the packet and the password again.
#pragma once
#include "TIntegrityAlgorithm.h"

class TIntegrityMd5_128 : public TIntegrityAlgorithm {
public:
    TIntegrityAlgorithmNumber Number() const override { return TIntegrityAlgorithmNumber::md5_128; }
    size_t CodeLength() const override { return 16; }
    [[nodiscard]] bool Compute(const TSessionKeys& keys, const uint8_t* data, size_t length,
                               uint8_t* out) const override;
};
