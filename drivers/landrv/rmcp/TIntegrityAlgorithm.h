// The integrity family of the RMCP+ cipher suites: the code at the end of
// every authenticated session packet. One class per algorithm number.
#pragma once
#include "contracts/CipherSuites.h"
#include "TSessionKeys.h"

class TIntegrityAlgorithm {
public:
    virtual ~TIntegrityAlgorithm() = default;
    virtual TIntegrityAlgorithmNumber Number() const = 0;
    // Bytes of the code that follows the next-header byte (0: no code).
    virtual size_t CodeLength() const = 0;
    // The code over data (the session header through the next-header byte);
    // out receives CodeLength() bytes.
    [[nodiscard]] virtual bool Compute(const TSessionKeys& keys, const uint8_t* data, size_t length,
                                       uint8_t* out) const = 0;
};
