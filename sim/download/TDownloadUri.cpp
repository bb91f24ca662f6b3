// URI parsing for the simulated BMC's image download. The authority is split
// at its last "@" and last ":" so that a password may itself hold ":" and the
// port is only what follows the host.
#include "TDownloadUri.h"

#include <cctype>

namespace {

struct TSchemeEntry {
    const char* name;
    TDownloadScheme scheme;
    uint16_t defaultPort;
};

// Names are in lower case because ParseDownloadUri lowers the scheme before comparing; an
// upper-case entry would never match.
const TSchemeEntry Schemes[] = {
    {"tftp", TDownloadScheme::tftp, 69},
    {"ftp", TDownloadScheme::ftp, 21},
    {"http", TDownloadScheme::http, 80},
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; false for a broken escape.
bool PercentDecode(const std::string& text, std::string& decoded)
{
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must still be there: "%4" at the end is refused. Each escape is decoded
        // once, as i skips its digits: "%41" gives 4 * 16 + 1 = 65, an "A", and "%2541" gives the
        // text "%41".
        if (i + 2 >= text.size()) {
            return false;
        }
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Text that goes into a protocol command line must not be able to end it.
bool HasControlCharacter(const std::string& text)
{
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            return true;
        }
    }
    return false;
}

bool ParsePort(const std::string& text, uint16_t& port)
{
    // At most five digits, so value stays at or below 99999 and cannot overflow. port is written
    // only on success; an empty port, 0 and 65536 are refused.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value < 1 || value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParseUserInfo(const std::string& userInfo, TDownloadTarget& target)
{
    // The first colon ends the user name, so further ones belong to the password; a colon in the
    // name has to be written %3A. Without a colon, substr takes the whole text and password is
    // left as it was.
    const size_t colon = userInfo.find(':');
    target.hasUser = true;
    if (!PercentDecode(userInfo.substr(0, colon), target.user)) {
        return false;
    }
    if (colon != std::string::npos && !PercentDecode(userInfo.substr(colon + 1), target.password)) {
        return false;
    }
    // Checked after decoding, since "%0D%0A" holds no control character until then.
    return !HasControlCharacter(target.user) && !HasControlCharacter(target.password);
}

bool ParseAuthority(const std::string& authority, TDownloadTarget& target, std::string& reason)
{
    const size_t at = authority.rfind('@');
    std::string hostPort = authority;
    if (at != std::string::npos) {
        if (!ParseUserInfo(authority.substr(0, at), target)) {
            reason = "malformed user or password";
            return false;
        }
        hostPort = authority.substr(at + 1);
    }
    const size_t colon = hostPort.rfind(':');
    target.host = hostPort.substr(0, colon);
    if (colon != std::string::npos && !ParsePort(hostPort.substr(colon + 1), target.port)) {
        reason = "bad port";
        return false;
    }
    // Brackets are refused, so a bracketed IPv6 address is not accepted as a host.
    if (target.host.empty() || target.host.find_first_of("[]@") != std::string::npos ||
        HasControlCharacter(target.host)) {
        reason = "bad host";
        return false;
    }
    return true;
}

bool ParsePath(const std::string& path, TDownloadTarget& target, std::string& reason)
{
    target.rawPath = path.empty() ? "/" : path;
    for (char c : target.rawPath) {
        if (c == ' ' || HasControlCharacter(std::string(1, c))) {
            reason = "bad path";
            return false;
        }
    }
    // rawPath keeps the escapes and the leading slash, filePath has neither: "/a%20b.img" gives "a
    // b.img". The second check is needed because "%0A" passes the loop above and becomes a line
    // break only here.
    if (!PercentDecode(target.rawPath.substr(1), target.filePath) || HasControlCharacter(target.filePath)) {
        reason = "bad path";
        return false;
    }
    if (target.scheme != TDownloadScheme::http && target.filePath.empty()) {
        reason = "no file name";
        return false;
    }
    return true;
}

} // namespace

bool ParseDownloadUri(const std::string& uri, TDownloadTarget& target, std::string& reason)
{
    // Clears what an earlier call left. After a false return target may be partly filled, so only
    // reason is meant to be used.
    target = TDownloadTarget();
    const size_t separator = uri.find("://");
    if (separator == std::string::npos) {
        reason = "no scheme";
        return false;
    }
    const std::string scheme = LowerAsciiCopy(uri.substr(0, separator));
    const TSchemeEntry* entry = nullptr;
    for (const TSchemeEntry& candidate : Schemes) {
        if (scheme == candidate.name) {
            entry = &candidate;
        }
    }
    if (entry == nullptr) {
        reason = "unsupported scheme";
        return false;
    }
    target.scheme = entry->scheme;
    target.port = entry->defaultPort;
    const size_t authorityStart = separator + 3;
    const size_t pathStart = uri.find('/', authorityStart);
    // Without a slash pathStart is npos and the count is huge, which substr cuts to the end of the
    // text. The first slash ends the authority, so one in a password must be written %2F.
    const std::string authority = uri.substr(authorityStart, pathStart - authorityStart);
    const std::string path = pathStart == std::string::npos ? std::string() : uri.substr(pathStart);
    return ParseAuthority(authority, target, reason) && ParsePath(path, target, reason);
}

const char* DownloadSchemeName(TDownloadScheme scheme)
{
    for (const TSchemeEntry& entry : Schemes) {
        if (entry.scheme == scheme) {
            return entry.name;
        }
    }
    return "?";
}

std::string LowerAsciiCopy(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        // The cast keeps a char above 0x7F from reaching tolower as a negative value, which is
        // undefined.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}
