// The secret-handling primitives of the RMCP+ code on Windows: wiping that
// the compiler keeps, constant-time comparison and CNG's system random
// source.
#include "RmcpBytes.h"

#include <windows.h>

#include <bcrypt.h>

void WipeBytes(TBytes& bytes)
{
    if (!bytes.empty()) SecureZeroMemory(bytes.data(), bytes.size());
    bytes.clear();
}

bool EqualConstantTime(const uint8_t* a, const uint8_t* b, size_t length)
{
    volatile uint8_t difference = 0;
    for (size_t i = 0; i < length; ++i) difference = difference | static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

bool FillRandom(uint8_t* out, size_t length)
{
    if (length > 0xFFFFFFFFu) return false;
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}
