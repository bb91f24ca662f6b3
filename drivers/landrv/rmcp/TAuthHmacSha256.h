// Authentication algorithm 3: RAKP-HMAC-SHA256, RAKP 4 carries 16 bytes of HMAC-SHA256.
#pragma once
#include "TAuthAlgorithm.h"

class TAuthHmacSha256 : public TAuthAlgorithm {
public:
    TAuthAlgorithmNumber Number() const override { return TAuthAlgorithmNumber::hmacSha256; }
    size_t CodeLength() const override { return 32; }
    size_t IntegrityCheckLength() const override { return 16; }
    [[nodiscard]] bool Sign(const TBytes& key, const TBytes& data, TBytes& out) const override;
};
