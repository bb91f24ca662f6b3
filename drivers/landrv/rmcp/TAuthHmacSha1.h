// Authentication algorithm 1: RAKP-HMAC-SHA1, RAKP 4 carries 12 bytes of HMAC-SHA1.
#pragma once
#include "TAuthAlgorithm.h"

class TAuthHmacSha1 : public TAuthAlgorithm {
public:
    TAuthAlgorithmNumber Number() const override { return TAuthAlgorithmNumber::hmacSha1; }
    size_t CodeLength() const override { return 20; }
    size_t IntegrityCheckLength() const override { return 12; }
    [[nodiscard]] bool Sign(const TBytes& key, const TBytes& data, TBytes& out) const override;
};
