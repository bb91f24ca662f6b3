// The key exchange computations of RAKP, the same on both sides: the codes
// of RAKP 2 and 3, the session integrity key with K1 and K2, and the
// integrity check value of RAKP 4.
#pragma once
#include "RakpMessages.h"
#include "TAuthAlgorithm.h"
#include "TSessionKeys.h"

namespace rmcp {

// What both sides know once RAKP 2 has been sent.
struct TRakpContext {
    uint32_t consoleSessionId = 0;
    uint32_t bmcSessionId = 0;
    TRandom consoleRandom{};
    TRandom bmcRandom{};
    TGuid bmcGuid{};
    uint8_t role = 0; // the RAKP 1 byte, lookup bit included
    TBytes userName;
};

[[nodiscard]] bool ComputeRakp2Code(const TAuthAlgorithm& auth, const TBytes& passwordKey, const TRakpContext& context,
                                    TBytes& out);
[[nodiscard]] bool ComputeRakp3Code(const TAuthAlgorithm& auth, const TBytes& passwordKey, const TRakpContext& context,
                                    TBytes& out);
// Fills sik, k1 and k2 (and copies the password key for MD5-128).
[[nodiscard]] bool DeriveSessionKeys(const TAuthAlgorithm& auth, const TBytes& passwordKey, const TRakpContext& context,
                                     TSessionKeys& keys);
[[nodiscard]] bool ComputeRakp4Check(const TAuthAlgorithm& auth, const TSessionKeys& keys, const TRakpContext& context,
                                     TBytes& out);

} // namespace rmcp
