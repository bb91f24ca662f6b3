// Validators of values that reach the settings: the file-name character
// check, the BMC address check (IPv4 and IPv6 with zone) and the remote
// firmware URI parser that fills TRemoteUri, and the URI as it is shown.
// None of them prints.
#include "settings/Validation.h"

#include <cstring>
#include <string>

#include "base/OutsideText.h"
#include "base/TextValues.h"
#include "output/TMessenger.h"
#include "platform/SecretWipe.h"

namespace {

const char ForbiddenFileNameCharacters[] = "*?+,;=[]";

struct TProtocolEntry {
    const char* name;
    TProtocol protocol;
};

// Searched in this order; the scheme is compared in lower case.
const TProtocolEntry ProtocolTable[] = {
    {"tftp", protocolTftp},
    {"ftp", protocolFtp},
    {"http", protocolHttp},
};

const size_t MaxHostLength = 59;
const size_t MaxPortTextLength = 63;
const size_t MaxSchemeLength = 63;

bool IsDecimalDigit(char character)
{
    return character >= '0' && character <= '9';
}

bool IsHexDigit(char character)
{
    return IsDecimalDigit(character) || (character >= 'a' && character <= 'f') ||
           (character >= 'A' && character <= 'F');
}

bool IsAllDecimalDigits(const std::string& text)
{
    for (char character : text) {
        if (!IsDecimalDigit(character)) return false;
    }
    return true;
}

// Digits and exactly three dots; the numbers themselves are not checked.
bool IsIpv4Text(const std::string& text)
{
    if (text.empty()) return false;
    int dots = 0;
    for (char character : text) {
        if (character == '.') ++dots;
        else if (!IsDecimalDigit(character)) return false;
    }
    return dots == 3;
}

[[nodiscard]] TResult ValidateZone(const std::string& zone)
{
    if (!IsAllDecimalDigits(zone)) return rcInvalidFormat;
    long value = 0;
    for (char character : zone) {
        if (value <= 14) value = value * 10 + (character - '0');
    }
    return (value >= 1 && value <= 14) ? rcSuccess : rcOutOfRange;
}

// Colon count and double-colon rules of an IPv6 address without zone.
TResult CheckIpv6Colons(const std::string& address)
{
    int colons = 0;
    bool doubleColon = false;
    for (size_t index = 0; index < address.size(); ++index) {
        if (address[index] != ':') continue;
        ++colons;
        if (index + 1 < address.size() && address[index + 1] == ':') {
            const bool thirdColon = index + 2 < address.size() && address[index + 2] == ':';
            if (thirdColon || doubleColon) return rcInvalidFormat;
            doubleColon = true;
        }
    }
    if (colons >= 8) return rcInvalidFormat;
    if (colons < 7 && !doubleColon) return rcInvalidFormat;
    return rcSuccess;
}

TResult CheckIpv6Pieces(const std::string& address)
{
    const size_t lastColon = address.rfind(':');
    const size_t firstDot = address.find('.');
    size_t start = 0;
    while (start <= address.size()) {
        size_t end = address.find(':', start);
        if (end == std::string::npos) end = address.size();
        const std::string piece = address.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        if (piece.find('.') != std::string::npos) {
            if (firstDot == std::string::npos || lastColon > firstDot) return rcInvalidFormat;
            if (!IsIpv4Text(piece)) return rcInvalidFormat;
            continue;
        }
        if (piece.size() > 4) return rcInvalidFormat;
        for (char character : piece) {
            if (!IsHexDigit(character)) return rcInvalidFormat;
        }
    }
    return rcSuccess;
}

TResult ValidateIpv6(const std::string& text)
{
    std::string address = text;
    const size_t percent = text.find('%');
    if (percent != std::string::npos) {
        const TResult zone = ValidateZone(text.substr(percent + 1));
        if (zone != rcSuccess) return zone;
        address = text.substr(0, percent);
    }
    const TResult colons = CheckIpv6Colons(address);
    if (colons != rcSuccess) return colons;
    return CheckIpv6Pieces(address);
}

// Decimal conversion as the C library does it: leading blanks, a sign,
// digits up to the first other character. Saturates instead of overflowing.
long ConvertPortText(const std::string& text)
{
    size_t index = 0;
    while (index < text.size() && (text[index] == ' ' || text[index] == '\t')) ++index;
    bool negative = false;
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) {
        negative = text[index] == '-';
        ++index;
    }
    long value = 0;
    for (; index < text.size() && IsDecimalDigit(text[index]); ++index) {
        if (value < 1000000) value = value * 10 + (text[index] - '0');
    }
    return negative ? -value : value;
}

struct TAuthority {
    std::string host;
    std::string portText;
    bool hasPort = false;
};

TAuthority SplitAuthority(const std::string& authority)
{
    TAuthority parts;
    const size_t colon = authority.rfind(':');
    const size_t at = authority.rfind('@');
    const bool hasColon = colon != std::string::npos;
    const bool hasAt = at != std::string::npos;
    parts.hasPort = hasColon && (!hasAt || colon > at);
    if (parts.hasPort) parts.portText = authority.substr(colon + 1);
    if (!hasColon && !hasAt) parts.host = authority;
    else if (!hasAt) parts.host = authority.substr(0, colon);
    else if (!hasColon || colon < at) parts.host = authority.substr(at + 1);
    else parts.host = authority.substr(at + 1, colon - at - 1);
    return parts;
}

bool IsValidAuthority(const TAuthority& parts)
{
    if (parts.host.empty() || parts.host.size() > MaxHostLength) return false;
    if (parts.host.find_first_of("@:") != std::string::npos) return false;
    if (parts.portText.size() > MaxPortTextLength) return false;
    return IsAllDecimalDigits(parts.portText);
}

bool FindProtocol(const std::string& scheme, uint8_t* protocol)
{
    if (scheme.size() > MaxSchemeLength) return false;
    const std::string lower = ToLowerCopy(scheme.c_str());
    for (const TProtocolEntry& entry : ProtocolTable) {
        if (lower == entry.name) {
            *protocol = entry.protocol;
            return true;
        }
    }
    return false;
}

} // namespace

bool IsValidFileNameText(const char* text)
{
    if (!text) return false;
    return strpbrk(text, ForbiddenFileNameCharacters) == nullptr;
}

bool IsNameWithinFolder(const char* text)
{
    if (!text) return false;
    const std::string name = text;
    return name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

[[nodiscard]] TResult ValidateIpAddress(const char* text)
{
    if (!text) return rcInvalidFormat;
    const std::string address = text;
    if (address.find(':') == std::string::npos) {
        return IsIpv4Text(address) ? rcSuccess : rcInvalidFormat;
    }
    return ValidateIpv6(address);
}

[[nodiscard]] TResult SetRemoteUri(TRemoteUri& record, const char* text)
{
    record = TRemoteUri{};
    if (!text) return rcInvalidFormat;
    const size_t length = strlen(text);
    // The BMC receives the URI as stored: a longer one is refused, never cut.
    if (length > TConfiguration::MaxUriLength) return rcOutOfRange;
    memcpy(record.Uri, text, length + 1);
    record.UriLength = static_cast<int32_t>(length);

    // The copies may hold the URI's password: wiped when the check ends.
    std::string uri = text;
    const TStringWiper uriWiper(uri);
    const size_t separator = uri.find("://");
    if (separator == std::string::npos) return rcInvalidFormat;
    const std::string scheme = uri.substr(0, separator);
    const size_t authorityStart = separator + 3;
    const size_t slash = uri.find('/', authorityStart);
    const size_t authorityEnd = slash == std::string::npos ? uri.size() : slash;
    std::string authority = uri.substr(authorityStart, authorityEnd - authorityStart);
    const TStringWiper authorityWiper(authority);
    const TAuthority parts = SplitAuthority(authority);
    if (!IsValidAuthority(parts)) return rcInvalidFormat;
    uint8_t protocol = 0;
    if (!FindProtocol(scheme, &protocol)) return rcInvalidFormat;
    record.Protocol = protocol;
    if (parts.hasPort) {
        const long port = ConvertPortText(parts.portText);
        if (port < 1 || port > 65535) return rcInvalidFormat;
    }
    return rcSuccess;
}

std::string PrintableUri(const char* uri)
{
    return EscapeOutsideText(MaskUriPassword(uri ? uri : ""));
}
