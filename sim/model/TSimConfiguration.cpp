// Parsing of bmcsim settings and fault descriptions.
#include "TSimConfiguration.h"

#include "BmcProtocol.h"
#include "TextParsing.h"

#include <fstream>
#include <vector>

using namespace toolstext;

namespace {

bool ParseByte(const std::string& text, uint8_t& value)
{
    uint64_t parsed = 0;
    if (!ParseUnsigned(text, 0xFF, parsed)) return false;
    value = static_cast<uint8_t>(parsed);
    return true;
}

bool ParseCount(const std::string& text, uint32_t& value)
{
    uint64_t parsed = 0;
    if (!ParseUnsigned(text, 0xFFFFFFFFu, parsed)) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseFirmwareVersion(const std::string& text, TFirmwareVersion& version)
{
    const auto parts = Split(text, '.');
    uint64_t major = 0, minor = 0, revision = 0;
    if (parts.size() != 3 || !ParseUnsigned(parts[0], 0xFF, major, 10) || !ParseUnsigned(parts[1], 0xFF, minor, 10) ||
        !ParseUnsigned(parts[2], 0xFFFF, revision, 10))
        return false;
    version =
        TFirmwareVersion{static_cast<uint8_t>(major), static_cast<uint8_t>(minor), static_cast<uint16_t>(revision)};
    return true;
}

// Three hexadecimal numbers "A.B.C" into the first three bytes.
bool ParseBootTriple(const std::string& text, std::array<uint8_t, 4>& bytes)
{
    const auto parts = Split(text, '.');
    if (parts.size() != 3) return false;
    bytes = {};
    for (size_t i = 0; i < 3; ++i) {
        uint64_t value = 0;
        if (!ParseUnsigned(parts[i], 0xFF, value, 16)) return false;
        bytes[i] = static_cast<uint8_t>(value);
    }
    return true;
}

bool ApplyBootVersion(const std::string& value, TBmcSettings& settings)
{
    if (value == "none") {
        settings.hasBootVersions = false;
        return true;
    }
    const auto parts = Split(value, '/');
    if (parts.size() != 2 || !ParseBootTriple(parts[0], settings.bootMajor) ||
        !ParseBootTriple(parts[1], settings.bootMinor))
        return false;
    settings.hasBootVersions = true;
    return true;
}

bool ApplyBoardType(const std::string& value, TBmcSettings& settings)
{
    if (value == "unsupported") {
        settings.boardTypeSupported = false;
        return true;
    }
    if (value.empty() || value.size() > 4) return false;
    settings.boardType = {};
    for (size_t i = 0; i < value.size(); ++i) settings.boardType[i] = static_cast<uint8_t>(value[i]);
    settings.boardTypeSupported = true;
    return true;
}

bool ParseCommand(const std::string& text, int& command)
{
    if (text == "*") {
        command = AnyCommand;
        return true;
    }
    uint8_t value = 0;
    if (!ParseByte(text, value)) return false;
    command = value;
    return true;
}

// Optional trailing arguments: parts[index] when present, else the default.
bool OptionalCount(const std::vector<std::string>& parts, size_t index, uint32_t fallback, uint32_t& value)
{
    value = fallback;
    return parts.size() <= index || ParseCount(parts[index], value);
}

bool OptionalCode(const std::vector<std::string>& parts, size_t index, uint8_t fallback, uint8_t& value)
{
    value = fallback;
    return parts.size() <= index || ParseByte(parts[index], value);
}

bool ApplyRequestFault(const std::vector<std::string>& parts, TBmcFaults& faults)
{
    const bool drop = parts[0] == "drop";
    const bool lose = parts[0] == "lose";
    const size_t fixed = drop || lose ? 3 : 4;
    if (parts.size() < fixed || parts.size() > fixed + 2) return false;
    uint8_t netFn = 0, code = 0;
    int command = 0;
    uint32_t count = 1, after = 0;
    if (!ParseByte(parts[1], netFn) || !ParseCommand(parts[2], command)) return false;
    if (!drop && !lose && !ParseByte(parts[3], code)) return false;
    if (!OptionalCount(parts, fixed, 1, count) || !OptionalCount(parts, fixed + 1, 0, after)) return false;
    if (drop) faults.AddDrop(netFn, command, count, after);
    else if (lose) faults.AddLostAnswer(netFn, command, count, after);
    else faults.AddAnswer(netFn, command, code, count, after);
    return true;
}

bool ApplyNamedFault(const std::vector<std::string>& parts, TBmcFaults& faults)
{
    const std::string& name = parts[0];
    const size_t arguments = parts.size() - 1;
    uint8_t code = 0;
    uint32_t count = 0, after = 0;
    if (arguments == 0) {
        struct TFlag {
            const char* name;
            bool TBmcFaults::*field;
        };
        static const TFlag flags[] = {
            {"no-boot-versions", &TBmcFaults::noBootVersions},
            {"board-type-unsupported", &TBmcFaults::boardTypeUnsupported},
            {"update-running", &TBmcFaults::otherUpdateRunning},
            {"never-ready", &TBmcFaults::neverReady},
            {"never-back", &TBmcFaults::neverBackAfterReset},
            {"old-version", &TBmcFaults::backWithOldVersion},
            {"server-unreachable", &TBmcFaults::downloadServerUnreachable},
        };
        for (const auto& flag : flags) {
            if (name == flag.name) {
                faults.*(flag.field) = true;
                return true;
            }
        }
    }
    if (name == "no-timeout-commands" && arguments == 0) {
        faults.AddAnswer(bmc::NetFnFirmware, bmc::CmdGetUpdateTimeout, bmc::CcInvalidCommand, 0);
        faults.AddAnswer(bmc::NetFnFirmware, bmc::CmdSetUpdateTimeout, bmc::CcInvalidCommand, 0);
        return true;
    }
    if (name == "refuse-new-phase1" && arguments <= 1 && OptionalCode(parts, 1, bmc::CcRequestLengthInvalid, code)) {
        faults.refuseNewPhaseOne = true;
        faults.newPhaseOneCode = code;
        return true;
    }
    if (name == "memory-not-ready" && arguments == 1) return ParseCount(parts[1], faults.memoryNotReadySeconds);
    if (name == "stuck" && arguments == 1) {
        uint64_t percent = 0;
        if (!ParseUnsigned(parts[1], 99, percent, 10)) return false;
        faults.stuckPercent = static_cast<int>(percent);
        return true;
    }
    if (name == "stall" && arguments == 2) {
        uint64_t percent = 0;
        if (!ParseUnsigned(parts[1], 99, percent, 10) || !ParseCount(parts[2], faults.stallMs)) return false;
        faults.stallPercent = static_cast<int>(percent);
        return true;
    }
    if (name == "refuse-piece" && (arguments == 2 || arguments == 3)) {
        uint32_t piece = bmc::LastPiece;
        if ((parts[1] != "last" && !ParseCount(parts[1], piece)) || !ParseByte(parts[2], code) ||
            !OptionalCount(parts, 3, 1, count))
            return false;
        faults.AddPieceRefusal(piece, code, count);
        return true;
    }
    if (name == "status-fails" && arguments >= 1 && arguments <= 3) {
        if (!ParseByte(parts[1], code) || !OptionalCount(parts, 2, 1, count) || !OptionalCount(parts, 3, 0, after))
            return false;
        faults.AddAnswer(bmc::NetFnFirmware, bmc::CmdGetUpdateStatus, code, count, after);
        return true;
    }
    if (name == "cancel-refused" && arguments <= 1 && OptionalCode(parts, 1, bmc::CcUnspecified, code)) {
        faults.AddAnswer(bmc::NetFnFirmware, bmc::CmdCancelUpdate, code, 0);
        return true;
    }
    if (name == "reset-refused" && arguments <= 1 && OptionalCode(parts, 1, bmc::CcNotInThisState, code)) {
        faults.AddAnswer(bmc::NetFnOem, bmc::CmdGracefulReset, code, 0);
        return true;
    }
    return false;
}

bool ApplyMilliseconds(const std::string& value, uint32_t& field)
{
    return ParseCount(value, field);
}

} // namespace

bool ApplyFaultText(const std::string& faultText, TBmcFaults& faults, std::string& error)
{
    const auto parts = Split(Trim(faultText), ':');
    if (parts[0].rfind("disk-", 0) == 0) {
        const bool known = ApplyDiskFault(parts, faults.disk);
        if (!known) error = "bad fault: " + faultText;
        return known;
    }
    const bool requestFault = parts[0] == "answer" || parts[0] == "drop" || parts[0] == "lose";
    const bool applied = requestFault ? ApplyRequestFault(parts, faults) : ApplyNamedFault(parts, faults);
    if (!applied) error = "bad fault: " + faultText;
    return applied;
}

bool ApplySimSetting(const std::string& key, const std::string& value, TSimConfiguration& configuration,
                     std::string& error)
{
    TBmcSettings& settings = configuration.settings;
    bool ok = true;
    uint64_t number = 0;
    if (key == "firmware-version") {
        ok = ParseFirmwareVersion(value, settings.firmware);
    } else if (key == "boot-version") {
        ok = ApplyBootVersion(value, settings);
    } else if (key == "board-type") {
        ok = ApplyBoardType(value, settings);
    } else if (key == "enterprise-number") {
        ok = ParseUnsigned(value, 0xFFFFFF, number);
        settings.enterpriseNumber = static_cast<uint32_t>(number);
    } else if (key == "ready-time-ms") {
        ok = ApplyMilliseconds(value, settings.readyTimeMs);
    } else if (key == "flash-time-ms") {
        ok = ApplyMilliseconds(value, settings.flashTimeMs);
    } else if (key == "reset-time-ms") {
        ok = ApplyMilliseconds(value, settings.resetTimeMs);
    } else if (key == "update-timeout") {
        ok = ParseUnsigned(value, 0xFFFF, number, 10);
        settings.updateTimeoutSeconds = static_cast<uint16_t>(number);
    } else if (key == "scratchpad-folder") {
        settings.scratchpadFolder = value;
    } else if (key == "scratchpad-file") {
        ok = !value.empty() && value.find('/') == std::string::npos;
        settings.scratchpadFileName = value;
    } else if (key == "sysroot") {
        // The tree is written there and removed again: never the machine's own root.
        ok = !value.empty() && value.find_first_not_of('/') != std::string::npos;
        settings.sysroot = value;
    } else if (key == "socket") {
        ok = !value.empty();
        configuration.socketPath = value;
    } else if (key == "pid-file") {
        configuration.pidFile = value;
    } else if (key == "trace-file") {
        configuration.traceFile = value;
    } else if (key == "counts-file") {
        ok = !value.empty();
        configuration.countsFile = value;
    } else if (key == "tcp-listen") {
        // Loopback only: the simulated BMC takes any request without a login.
        ok = value.rfind("127.", 0) == 0 && value.find(':') != std::string::npos;
        configuration.tcpListen = value;
    } else if (key == "tcp-port-file") {
        configuration.tcpPortFile = value;
    } else if (key == "fault") {
        return ApplyFaultText(value, configuration.faults, error);
    } else {
        error = "unknown setting: " + key;
        return false;
    }
    if (!ok) error = "bad value for " + key + ": " + value;
    return ok;
}

bool LoadScenarioFile(const std::string& path, TSimConfiguration& configuration, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot open scenario file " + path;
        return false;
    }
    std::string line;
    for (unsigned number = 1; std::getline(file, line); ++number) {
        const std::string text = Trim(line.substr(0, line.find('#')));
        if (text.empty()) continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            error = path + ":" + std::to_string(number) + ": expected key = value";
            return false;
        }
        if (!ApplySimSetting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), configuration, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

const char* SimOptionsHelp()
{
    return "Settings (--key value on the command line, key = value in a scenario file):\n"
           "  firmware-version MAJOR.MINOR.REVISION   running firmware (decimal), default 1.0.0\n"
           "  boot-version A.B.C/D.E.F | none         boot loader versions (hex), default 1.0.0/1.0.0\n"
           "  board-type TEXT | unsupported           up to 4 characters, default VLM1\n"
           "  enterprise-number N                     expected in the graceful reset, default 32473\n"
           "  ready-time-ms N                         open update until ready, default 1000\n"
           "  flash-time-ms N                         flashing 0 to 100 percent, default 10000\n"
           "  reset-time-ms N                         unreachable after a reset, default 5000\n"
           "  update-timeout N                        update time-out value in seconds, default 3600\n"
           "  scratchpad-folder PATH                  folder standing for the virtual USB disk\n"
           "  scratchpad-file NAME                    image name on it, default zarn_fw.bin\n"
           "  sysroot DIR                             present the virtual USB disk under DIR as a host sees it\n"
           "  socket PATH                             Unix socket, default /tmp/tarvik-bmcsim.sock\n"
           "  pid-file PATH                           written once the socket listens\n"
           "  trace-file PATH                         one line per request served\n"
           "  counts-file PATH                        per command: executed, repeated, unanswered (at stop)\n"
           "  tcp-listen 127.X.Y.Z:PORT               also serve on loopback TCP (port 0: any)\n"
           "  tcp-port-file PATH                      the TCP port, written before the pid file\n"
           "  fault FAULT                             repeatable, see below\n"
           "Faults:\n"
           "  no-boot-versions | board-type-unsupported | update-running | never-ready\n"
           "  never-back | old-version | server-unreachable | no-timeout-commands\n"
           "  answer:NETFN:CMD:CODE[:COUNT[:AFTER]]   CMD may be *, COUNT 0 = always\n"
           "  drop:NETFN:CMD[:COUNT[:AFTER]]          no answer (transport failure), not served\n"
           "  lose:NETFN:CMD[:COUNT[:AFTER]]          served, its answer lost (over RMCP+ a resend gets it)\n"
           "  refuse-new-phase1[:CODE]                memory-not-ready:SECONDS\n"
           "  refuse-piece:PIECE|last:CODE[:COUNT]    stuck:PERCENT  stall:PERCENT:MS\n"
           "  status-fails:CODE[:COUNT[:AFTER]]       cancel-refused[:CODE]  reset-refused[:CODE]\n"
           "Faults of the --sysroot virtual disk:\n"
           "  disk-late:MS | disk-never | disk-label:TEXT | disk-exact-size | disk-too-small\n"
           "  disk-not-usb | disk-floppy | disk-two | disk-leftovers | disk-copy-fails\n";
}
