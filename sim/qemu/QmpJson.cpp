// A scanner over one JSON object: members are found by walking the top
// level and skipping nested values whole, strings with their escapes.
#include "QmpJson.h"

#include <cstdio>

namespace qmpjson {

namespace {

// Looks things up in one piece of JSON text by moving a position through it; each skipping helper
// leaves that position just past what it consumed, and false means the text broke off too early.
// FindMember walks the top-level members with these helpers and hands back a value as raw text,
// which can go to StringValue for decoding or back into FindMember when it is a nested object.
// Quoted works the other way, for text put into a command. Nothing is kept between calls, so each
// lookup starts at the beginning of its text.
void SkipBlanks(const std::string& text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
}

// at is on the opening quote; afterwards just past the closing one.
bool SkipString(const std::string& text, size_t& at)
{
    // A backslash takes the next character with it, so an escaped quote does not end the string.
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') ++at;
        else if (text[at] == '"') {
            ++at;
            return true;
        }
    }
    return false;
}

// One value of any kind; afterwards at is just past it.
bool SkipValue(const std::string& text, size_t& at)
{
    SkipBlanks(text, at);
    if (at >= text.size()) return false;
    if (text[at] == '"') return SkipString(text, at);
    // A number, true, false or null runs up to the next comma or closing bracket, blanks included;
    // FindMember trims those off.
    if (text[at] != '{' && text[at] != '[') {
        while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
        return true;
    }
    // Both kinds of bracket share one count, and strings are skipped whole so that brackets inside
    // them do not disturb it: {"a": [1]} goes 1, 2, 1, 0.
    int depth = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '"') {
            if (!SkipString(text, at)) return false;
            continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        ++at;
        if (depth == 0) return true;
    }
    return false;
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    SkipBlanks(text, begin);
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

bool FindMember(const std::string& objectText, const std::string& key, std::string& valueText)
{
    size_t at = 0;
    SkipBlanks(objectText, at);
    if (at >= objectText.size() || objectText[at] != '{') return false;
    ++at;
    while (true) {
        SkipBlanks(objectText, at);
        if (at >= objectText.size() || objectText[at] != '"') return false;
        const size_t keyStart = at;
        if (!SkipString(objectText, at)) return false;
        std::string name;
        // The key is decoded before it is compared, so a key written with escapes still matches.
        if (!StringValue(objectText.substr(keyStart, at - keyStart), name)) return false;
        SkipBlanks(objectText, at);
        if (at >= objectText.size() || objectText[at] != ':') return false;
        const size_t valueStart = ++at;
        if (!SkipValue(objectText, at)) return false;
        // The first of duplicate keys wins, and the text after its value is not looked at.
        if (name == key) {
            valueText = Trimmed(objectText.substr(valueStart, at - valueStart));
            return true;
        }
        SkipBlanks(objectText, at);
        if (at >= objectText.size() || objectText[at] != ',') return false;
        ++at;
    }
}

bool StringValue(const std::string& valueText, std::string& text)
{
    const std::string value = Trimmed(valueText);
    // The length test keeps a lone quote from passing as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    text.clear();
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        if (++i >= value.size() - 1) return false; // a backslash before the closing quote
        switch (value[i]) {
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'u': {
            // Only the one-byte range is kept as the byte; the rest as '?'.
            const std::string digits = value.substr(i + 1, 4);
            unsigned code = 0;
            if (digits.size() != 4 || std::sscanf(digits.c_str(), "%4x", &code) != 1) return false;
            text += code < 0x80 ? static_cast<char>(code) : '?';
            // Leaves i on the last digit, and the loop's own step moves past it.
            i += 4;
            break;
        }
        // Covers the escaped quote, backslash and slash, which stand for themselves.
        default: text += value[i]; break;
        }
    }
    return true;
}

} // namespace qmpjson
