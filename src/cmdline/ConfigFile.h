// The general configuration file: keyword = value lines with comments.
#pragma once
#include <cstdint>
#include <string>

#include "base/ResultCodes.h"

// rcSuccess when read, rcFailed when missing or empty, rcConfigFileError when a value was refused, rcInternalError when
// the objects it writes to do not exist.
[[nodiscard]] TResult ReadConfigFile();

// Line helpers, shared with the tests.
// Removes white space at both ends of the text.
std::string TrimText(const std::string& text);
// Cuts the text at its first comment marker (no cut for an empty marker).
std::string StripComment(const std::string& text, const char* marker);
// A decimal value as the file's number rules read it: leading white space,
// optional sign, digits up to the first other character, saturated to
// 32 bits; the result is the low 16 bits taken as a signed number.
int16_t ConvertDecimalText(const char* text);
