// The little JSON that talking to an emulator's monitor takes: quoting a
// text, and finding one member of an object in an answer or event line
// without building the whole document.
#pragma once
#include <string>

namespace qmpjson {

// text as a JSON string, quotes included; control bytes as \u00XX.
std::string Quoted(const std::string& text);
// The value of the member key of the object in objectText, as its JSON text
// (a nested object, a quoted string, a number...); false when objectText is
// not an object or has no such member at its top level.
[[nodiscard]] bool FindMember(const std::string& objectText, const std::string& key, std::string& valueText);
// A JSON string's text without its quotes and escapes; false when valueText
// is not a string.
[[nodiscard]] bool StringValue(const std::string& valueText, std::string& text);

} // namespace qmpjson
