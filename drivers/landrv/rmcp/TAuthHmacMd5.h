// Authentication algorithm 2: RAKP-HMAC-MD5, RAKP 4 carries the whole 16 bytes.
#pragma once
#include "TAuthAlgorithm.h"

class TAuthHmacMd5 : public TAuthAlgorithm {
public:
    uint8_t Number() const override { return 2; }
    size_t CodeLength() const override { return 16; }
    size_t IntegrityCheckLength() const override { return 16; }
    [[nodiscard]] bool Sign(const TBytes& key, const TBytes& data, TBytes& out) const override;
};
