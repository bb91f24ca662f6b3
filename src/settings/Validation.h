// Validators of values that reach the settings: file-name characters, the
// BMC's IP address and the remote firmware URI. They never print.
#pragma once
#include <string>

#include "base/ResultCodes.h"
#include "settings/TConfiguration.h"

// True for present text without any of "*?+,;=[]" (empty text is valid).
bool IsValidFileNameText(const char* text);
// True for a name that stays in the folder it is written to: no "/", "\\"
// or ":", and not "." or "..". The empty name passes (nothing to refuse).
bool IsNameWithinFolder(const char* text);
// rcSuccess, rcInvalidFormat or rcOutOfRange.
[[nodiscard]] TResult ValidateIpAddress(const char* text);
// Clears and fills the record from the text: rcSuccess when valid, else rcInvalidFormat.
[[nodiscard]] TResult SetRemoteUri(TRemoteUri& record, const char* text);
// A URI as the program shows it: a password in the authority masked and
// every control or non-ASCII byte escaped.
std::string PrintableUri(const char* uri);
