// The flat JSON object of FlatJson.h.
#include "base/FlatJson.h"

#include <cstdio>

std::string JsonStringLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (const char character : text) {
        const unsigned char byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            literal += '\\';
            literal += character;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            literal += escaped;
        } else {
            literal += character;
        }
    }
    return literal + "\"";
}

void TFlatJsonObject::AddRaw(const char* key, const std::string& value)
{
    if (!members.empty()) members += ", ";
    members += JsonStringLiteral(key) + ": " + value;
}

void TFlatJsonObject::AddText(const char* key, const std::string& value)
{
    AddRaw(key, JsonStringLiteral(value));
}

void TFlatJsonObject::AddNull(const char* key)
{
    AddRaw(key, "null");
}

void TFlatJsonObject::AddUnsigned(const char* key, uint64_t value)
{
    AddRaw(key, std::to_string(value));
}

void TFlatJsonObject::AddMilliseconds(const char* key, uint64_t milliseconds)
{
    char fraction[8];
    snprintf(fraction, sizeof fraction, ".%03u", static_cast<unsigned>(milliseconds % 1000));
    AddRaw(key, std::to_string(milliseconds / 1000) + fraction);
}

void TFlatJsonObject::AddBoolean(const char* key, bool value)
{
    AddRaw(key, value ? "true" : "false");
}

std::string TFlatJsonObject::Text() const
{
    return "{" + members + "}\n";
}
