// RAKP inputs are concatenations of session IDs (little-endian), the two
// random numbers, the BMC's GUID, the role byte and the user name; each
// code is the authentication algorithm's keyed hash over one of them.
#include "RakpMath.h"

namespace rmcp {

namespace {

// Computes the codes by which both sides prove they hold the same password key, and derives the
// session keys. Each function concatenates its inputs in a fixed order that both sides must match
// byte for byte, then signs them. The RAKP 2 and 3 codes and sik are keyed with the password key,
// whereas k1, k2 and the RAKP 4 check are keyed with sik, so DeriveSessionKeys has to succeed
// before ComputeRakp4Check.
constexpr size_t KeyConstantLength = 20;

void PutNameAndRole(TBytes& data, const TRakpContext& context)
{
    data.push_back(context.role);
    data.push_back(static_cast<uint8_t>(context.userName.size()));
    Append(data, context.userName);
}

bool SignWiped(const TAuthAlgorithm& auth, const TBytes& key, TBytes& data, TBytes& out)
{
    // The result is held back so that the input is wiped whether or not signing succeeded.
    const bool done = auth.Sign(key, data, out);
    WipeBytes(data);
    return done;
}

} // namespace

bool ComputeRakp2Code(const TAuthAlgorithm& auth, const TBytes& passwordKey, const TRakpContext& context, TBytes& out)
{
    TBytes data;
    PutLe32(data, context.consoleSessionId);
    PutLe32(data, context.bmcSessionId);
    Append(data, context.consoleRandom.data(), context.consoleRandom.size());
    Append(data, context.bmcRandom.data(), context.bmcRandom.size());
    Append(data, context.bmcGuid.data(), context.bmcGuid.size());
    PutNameAndRole(data, context);
    return SignWiped(auth, passwordKey, data, out);
}

bool ComputeRakp3Code(const TAuthAlgorithm& auth, const TBytes& passwordKey, const TRakpContext& context, TBytes& out)
{
    TBytes data;
    Append(data, context.bmcRandom.data(), context.bmcRandom.size());
    PutLe32(data, context.consoleSessionId);
    PutNameAndRole(data, context);
    return SignWiped(auth, passwordKey, data, out);
}

bool DeriveSessionKeys(const TAuthAlgorithm& auth, const TBytes& passwordKey, const TRakpContext& context,
                       TSessionKeys& keys)
{
    keys.Wipe();
    // Set before any signing, so it stays filled even when this function returns false.
    keys.passwordKey = passwordKey;
    TBytes data;
    Append(data, context.consoleRandom.data(), context.consoleRandom.size());
    Append(data, context.bmcRandom.data(), context.bmcRandom.size());
    PutNameAndRole(data, context);
    if (!SignWiped(auth, passwordKey, data, keys.sik)) return false;
    // These constant blocks are public, so they bypass SignWiped; k1 and k2 differ only through
    // them.
    TBytes one(KeyConstantLength, 0x01);
    TBytes two(KeyConstantLength, 0x02);
    return auth.Sign(keys.sik, one, keys.k1) && auth.Sign(keys.sik, two, keys.k2);
}

bool ComputeRakp4Check(const TAuthAlgorithm& auth, const TSessionKeys& keys, const TRakpContext& context, TBytes& out)
{
    TBytes data;
    Append(data, context.consoleRandom.data(), context.consoleRandom.size());
    PutLe32(data, context.bmcSessionId);
    Append(data, context.bmcGuid.data(), context.bmcGuid.size());
    if (!SignWiped(auth, keys.sik, data, out)) return false;
    // Only the leading bytes of the hash are sent as the check value.
    out.resize(auth.IntegrityCheckLength());
    return true;
}

} // namespace rmcp
