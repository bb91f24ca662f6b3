// Escaping of outside text for the console and the log: only printable
// ASCII passes unchanged, so nothing read from a machine or a peer can move
// the cursor, recolour the terminal or rewrite an earlier line.
#include "base/OutsideText.h"

#include <cstdio>

std::string EscapeOutsideText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\\') {
            escaped += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            escaped += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        }
    }
    return escaped;
}

std::string EscapeOutsidePath(const std::string& text)
{
    std::string shown;
    size_t start = 0;
    for (;;) {
        const size_t separator = text.find('\\', start);
        shown += EscapeOutsideText(text.substr(start, separator - start));
        if (separator == std::string::npos) return shown;
        shown += '\\';
        start = separator + 1;
    }
}
