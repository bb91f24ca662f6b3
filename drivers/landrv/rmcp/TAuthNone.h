// Authentication algorithm 0: no key exchange codes (the session carries no proof of the password).
#pragma once
#include "TAuthAlgorithm.h"

class TAuthNone : public TAuthAlgorithm {
public:
    TAuthAlgorithmNumber Number() const override { return TAuthAlgorithmNumber::none; }
    size_t CodeLength() const override { return 0; }
    size_t IntegrityCheckLength() const override { return 0; }
    [[nodiscard]] bool Sign(const TBytes& key, const TBytes& data, TBytes& out) const override;
};
