// Parsing of mount table lines, udev records and their escapes.
#include "platform/KernelRecords.h"

#include <sstream>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

bool ParseMountLine(const std::string& line, TMountLine& mount)
{
    // id parent MAJ:MIN root mount-point options ...
    std::istringstream fields(line);
    std::string id, parent;
    if (!(fields >> id >> parent >> mount.device >> mount.root >> mount.mountPoint)) return false;
    mount.root = DecodeOctalEscapes(mount.root);
    mount.mountPoint = DecodeOctalEscapes(mount.mountPoint);
    return true;
}

std::string DecodeOctalEscapes(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && IsOctalDigit(text[i + 1]) && IsOctalDigit(text[i + 2]) &&
            IsOctalDigit(text[i + 3])) {
            decoded += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
            i += 3;
            continue;
        }
        decoded += text[i];
    }
    return decoded;
}

std::string DecodeHexEscapes(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
            HexDigit(text[i + 3]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
            continue;
        }
        decoded += text[i];
    }
    return decoded;
}

bool FindUdevProperty(const std::vector<std::string>& lines, const std::string& key, std::string& value)
{
    const std::string prefix = "E:" + key + "=";
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            value = line.substr(prefix.size());
            return true;
        }
    }
    return false;
}

std::string TrimAndJoin(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r\n");
    std::string joined = text.substr(first, last - first + 1);
    for (char& c : joined)
        if (c == ' ') c = '_';
    return joined;
}

bool ParseDecimalNumber(const std::string& text, uint64_t& value)
{
    if (text.empty()) return false;
    uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (number > (UINT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    value = number;
    return true;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
