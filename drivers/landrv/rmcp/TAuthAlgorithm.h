// The authentication family of the RMCP+ cipher suites: the keyed hash that
// signs the RAKP messages and derives the session keys. One class per
// algorithm number implements it.
#pragma once
#include "contracts/CipherSuites.h"
#include "RmcpBytes.h"

class TAuthAlgorithm {
public:
    virtual ~TAuthAlgorithm() = default;
    virtual TAuthAlgorithmNumber Number() const = 0;
    // Length of the RAKP 2/3 key exchange codes and of the derived keys.
    virtual size_t CodeLength() const = 0;
    // Length of the integrity check value that RAKP 4 carries.
    virtual size_t IntegrityCheckLength() const = 0;
    // The keyed hash of data with key; out receives CodeLength() bytes.
    [[nodiscard]] virtual bool Sign(const TBytes& key, const TBytes& data, TBytes& out) const = 0;
};
