// Parsing of bmcsim's LAN options and the start of its RMCP+ server.
#include "TLanFrontEnd.h"

#include <cstdlib>

namespace {

// Turns bmcsim's option values into TLanOptions and builds the LAN side from them. ApplyLanOption
// takes one key and value at a time and stores what passes its checks; Start then loads the users
// and creates backend, server and UDP service in that order, since each is built on a reference to
// the one before. With no address given, Start succeeds and nothing runs.
bool ParseNumber(const std::string& text, unsigned long lowest, unsigned long highest, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    // An empty text needs its own check: strtoul would give 0 and stop at the terminator, which
    // passes where lowest is 0. "12x" fails because end stops at the x.
    return !text.empty() && *end == '\0' && value >= lowest && value <= highest;
}

bool ParseAddress(const std::string& text, TLanOptions& options)
{
    std::string host = text;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) return false;
        // In [::1]:7000 the bracket closes at index 4, so the host is the 3 characters from index
        // 1 and the port text starts at index 6.
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':') return false;
            port = text.substr(close + 2);
        }
    } else if (text.find(':') != std::string::npos && text.find(':') == text.rfind(':')) {
        // Only a single colon separates a port; an unbracketed ::1 has two, stays whole as the
        // host and gets the default port.
        host = text.substr(0, text.find(':'));
        port = text.substr(text.find(':') + 1);
    }
    unsigned long number = 623;
    if (!port.empty() && !ParseNumber(port, 0, 65535, number)) return false;
    options.address = host;
    options.port = static_cast<uint16_t>(number);
    return !host.empty();
}

} // namespace

bool ApplyLanOption(const std::string& key, const std::string& value, TLanOptions& options, bool& ok,
                    std::string& error)
{
    unsigned long number = 0;
    if (key == "lan") ok = ParseAddress(value, options);
    else if (key == "lan-users") ok = !(options.usersFile = value).empty();
    else if (key == "lan-port-file") ok = !(options.portFile = value).empty();
    else if (key == "lan-suite0")
        ok = (value == "allow" || value == "refuse") &&
             ((options.settings.allowNoAuthentication = value == "allow"), true);
    else if (key == "lan-slots")
        ok = ParseNumber(value, 1, 64, number) && ((options.settings.sessionSlots = number), true);
    else if (key == "lan-session-timeout-ms")
        ok = ParseNumber(value, 1, 3600000, number) &&
             ((options.settings.sessionTimeoutMs = static_cast<uint32_t>(number)), true);
    else if (key == "lan-half-open-timeout-ms")
        ok = ParseNumber(value, 1, 60000, number) &&
             ((options.settings.halfOpenTimeoutMs = static_cast<uint32_t>(number)), true);
    else return false;
    if (!ok) error = "bad value for --" + key + ": " + value;
    return true;
}

const char* LanOptionsHelp()
{
    return "RMCP+ (LAN) side, off unless --lan is given:\n"
           "  --lan ADDRESS[:PORT]        serve RMCP+ on a loopback address (port 623, 0: a free one; IPv6 as\n"
           "                              [::1]:PORT)\n"
           "  --lan-port-file FILE        the UDP port bound, written before the pid file\n"
           "  --lan-users FILE            \"name password\" lines (needed with --lan)\n"
           "  --lan-suite0 allow|refuse   cipher suite 0 logs in without a password check (default refuse)\n"
           "  --lan-slots N               sessions at one time (default 4)\n"
           "  --lan-session-timeout-ms N  an idle session ends after this (default 60000)\n"
           "  --lan-half-open-timeout-ms N  a login stalled before RAKP 3 ends after this (default 5000)\n";
}

bool TLanFrontEnd::Start(const TLanOptions& options, TBmcModel& model, std::mutex& modelGuard, uint32_t resetTimeMs,
                         std::string& error)
{
    if (options.address.empty()) return true;
    if (options.usersFile.empty()) {
        error = "--lan needs --lan-users FILE (there is no built-in account)";
        return false;
    }
    if (!users.Load(options.usersFile, error)) return false;
    TLanServerSettings settings = options.settings;
    // The server keeps silent for as long as the caller says the BMC is away, whatever the LAN
    // options held.
    settings.resetSilenceMs = resetTimeMs;
    backend = std::make_unique<TModelBackend>(model, modelGuard);
    server = std::make_unique<TLanServer>(clock, users, *backend, settings);
    service = std::make_unique<TLanService>(*server);
    if (!service->Start(options.address, options.port, error)) {
        service.reset();
        return false;
    }
    return true;
}

// Stopping the service comes before destroying it; afterwards Running() is false and Port() is 0,
// and a second call finds nothing to do.
void TLanFrontEnd::Stop()
{
    if (service) service->Stop();
    service.reset();
}
