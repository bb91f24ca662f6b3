// No integrity code: nothing to compute.
#include "TIntegrityNone.h"

bool TIntegrityNone::Compute(const TSessionKeys&, const uint8_t*, size_t, uint8_t*) const
{
    return true;
}
