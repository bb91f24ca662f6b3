// Checks an image URI before anything is fetched: one of the schemes the
// simulated BMC speaks, a host, a port other than 0, a file, and no control
// characters in the decoded user, password or path. libcurl parses it.
#pragma once
#include <string>

struct TFetchUri {
    std::string scheme; // tftp, ftp or http, lower case
    std::string host;   // as written (brackets of an IPv6 address included)
};

// False with a short reason that never quotes the URI (it may carry a password).
[[nodiscard]] bool CheckFetchUri(const std::string& uri, TFetchUri& parsed, std::string& reason);
