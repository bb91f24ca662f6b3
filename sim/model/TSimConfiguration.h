// Everything a bmcsim run is told: the BMC's settings and faults and where it
// serves and writes. The same keys come from the command line (--key value)
// and from a scenario file (key = value lines), so both read one table.
#pragma once
#include "TBmcFaults.h"
#include "TBmcSettings.h"

#include <string>

struct TSimConfiguration {
    TBmcSettings settings;
    TBmcFaults faults;
    std::string socketPath = "/tmp/tarvik-bmcsim.sock";
    std::string pidFile;
    std::string traceFile;
    // How often each command was executed, repeated and left unanswered,
    // written when bmcsim stops.
    std::string countsFile;
    // A loopback TCP listener beside the Unix socket ("127.0.0.1:PORT", port
    // 0 for any free one), for the Windows program under wine; the port it
    // got is written to tcpPortFile.
    std::string tcpListen;
    std::string tcpPortFile;
};

// One setting by its key; false with a reason for an unknown key or a bad value.
[[nodiscard]] bool ApplySimSetting(const std::string& key, const std::string& value, TSimConfiguration& configuration,
                                   std::string& error);
// One fault, written as name[:argument...] (see sim/README.md).
[[nodiscard]] bool ApplyFaultText(const std::string& faultText, TBmcFaults& faults, std::string& error);
// A scenario file: "key = value" lines, "#" starts a comment.
[[nodiscard]] bool LoadScenarioFile(const std::string& path, TSimConfiguration& configuration, std::string& error);
// The text of the keys and faults, for bmcsim --help.
const char* SimOptionsHelp();
