// Small text helpers: empty text, a lower-case copy and the number form of
// the settings (decimal, or hexadecimal after "0x").
#pragma once
#include <cstdint>
#include <string>

#include "base/ResultCodes.h"

bool IsEmptyText(const char* text);
std::string ToLowerCopy(const char* text);
// rcSuccess, rcFailed (absent text) or rcInvalidFormat; values beyond 32-bit signed become 2147483647.
[[nodiscard]] TResult ParseNumberText(const char* text, uint32_t* value);
