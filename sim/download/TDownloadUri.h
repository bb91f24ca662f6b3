// The parts of an image URI that the simulated BMC needs to reach a server:
// scheme, optional user:password, host, port and the file path. Parsed once
// here so the protocol clients never look at the raw text.
#pragma once
#include <cstdint>
#include <string>

enum class TDownloadScheme { tftp, ftp, http };

struct TDownloadTarget {
    TDownloadScheme scheme = TDownloadScheme::tftp;
    bool hasUser = false;
    std::string user;     // percent-decoded
    std::string password; // percent-decoded; empty when none was given
    std::string host;
    uint16_t port = 0;    // the scheme's default when the URI has none
    std::string rawPath;  // as written, starting with "/" (http sends it unchanged)
    std::string filePath; // percent-decoded, without the leading "/" (tftp, ftp)
};

// Fills target from uri; false with a short reason for a URI that cannot be
// fetched (unknown scheme, empty host, bad port, no file, control characters
// that would end up inside a protocol command).
[[nodiscard]] bool ParseDownloadUri(const std::string& uri, TDownloadTarget& target, std::string& reason);

const char* DownloadSchemeName(TDownloadScheme scheme);

// ASCII lower case, for schemes and header names.
std::string LowerAsciiCopy(const std::string& text);
