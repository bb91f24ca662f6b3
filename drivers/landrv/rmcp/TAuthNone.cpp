// RAKP-none signs nothing: its codes are empty.
#include "TAuthNone.h"

bool TAuthNone::Sign(const TBytes&, const TBytes&, TBytes& out) const
{
    out.clear();
    return true;
}
