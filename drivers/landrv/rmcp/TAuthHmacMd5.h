// Authentication algorithm 2: RAKP-HMAC-MD5, RAKP 4 carries the whole 16 bytes.
#pragma once
#include "TAuthAlgorithm.h"

class TAuthHmacMd5 : public TAuthAlgorithm {
public:
    TAuthAlgorithmNumber Number() const override { return TAuthAlgorithmNumber::hmacMd5; }
    size_t CodeLength() const override { return 16; }
    size_t IntegrityCheckLength() const override { return 16; }
    [[nodiscard]] bool Sign(const TBytes& key, const TBytes& data, TBytes& out) const override;
};
