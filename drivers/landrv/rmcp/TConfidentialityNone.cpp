// No confidentiality: the payload is copied as it is.
#include "TConfidentialityNone.h"

bool TConfidentialityNone::Encrypt(const TSessionKeys&, const TBytes& plain, TBytes& out) const
{
    out = plain;
    return true;
}

bool TConfidentialityNone::Decrypt(const TSessionKeys&, const uint8_t* data, size_t length, TBytes& out) const
{
    out.assign(data, data + length);
    return true;
}
