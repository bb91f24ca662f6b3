// Small text helpers.
#include "base/TextValues.h"

bool IsEmptyText(const char* text)
{
    return !text || text[0] == '\0';
}

std::string ToLowerCopy(const char* text)
{
    std::string copy = text ? text : "";
    for (char& character : copy) {
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    }
    return copy;
}

[[nodiscard]] TResult ParseNumberText(const char* text, uint32_t* value)
{
    if (!text) return rcFailed;
    const bool hexadecimal = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hexadecimal ? text + 2 : text;
    const unsigned base = hexadecimal ? 16 : 10;
    if (*digits == '\0') return rcInvalidFormat;
    uint64_t number = 0;
    for (const char* cursor = digits; *cursor; ++cursor) {
        const char c = *cursor;
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (hexadecimal && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hexadecimal && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return rcInvalidFormat;
        if (number <= 0x7FFFFFFFu) number = number * base + digit;
    }
    if (value) *value = number > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(number);
    return rcSuccess;
}
