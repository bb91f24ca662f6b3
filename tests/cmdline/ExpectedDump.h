// The settings dump as the defaults give it, with chosen lines replaced:
// built from the names and values so a test states only what differs.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace expected {

// Name and shown value of every dump line, in order, with the defaults.
inline std::vector<std::pair<std::string, std::string>> DefaultDumpValues()
{
    return {
        {"FwRebootWaitingTime", "90 seconds"},
        {"FwUpdateWaitingTime", "400 seconds"},
        {"IPMICommandRetry", "4"},
        {"FirmwareUpdateRetry", "4"},
        {"FirmwareUpdateTimeoutValue", "3600 seconds"},
        {"PostFwRebootWaitingTime", "8 seconds"},
        {"ClearPrivateStorage", "no"},
        {"LogFile", ""},
        {"QuietMode", "no"},
        {"FirmwareUpdateCommandVersion", "0"},
        {"ShowDebugMessage", "no"},
        {"WinKCSDriver", "msipmi"},
        {"FirmwareUpdateType", "usb"},
        {"ScratchpadFilename", "zarn_fw.bin"},
        {"ImageType", "0x00"},
        {"PhaseOneWaitingTime", "30 seconds"},
        {"PhaseTwoWaitingTime", "180 seconds"},
        {"USBDeviceSearchingRetry", "4"},
        {"TestFwImageFileHeader", "yes"},
        {"ImageTransferWaitingTime", "5 seconds"},
        {"RequestDataLength", "180 bytes"},
        {"RebootBMCAndGetVersionAgain", "no"},
        {"DowngradeOnly", "no"},
        {"ForceFirmwareUpdate", "no"},
        {"LocalFirmwareImageFilePath", ""},
        {"ForceToRebootBMC", "no"},
        {"ServerConnectionRetryCount", "5"},
        {"ServerConnectionRetryInterval", "10 seconds"},
        {"InitialConnectionDelayTime", "3 seconds"},
        {"ServerContinuousTransfer", "yes"},
        {"RemoteFirmwareImageFilePath", ""},
        {"IPMIInterface", "kcs"},
        {"BMCIP", ""},
        {"BMCUserName", ""},
        {"BMCPassword", ""},
        {"CipherSuiteValue", "255"},
    };
}

inline std::string Dump(const std::map<std::string, std::string>& changes = {})
{
    std::string text = "\n";
    for (const auto& entry : DefaultDumpValues()) {
        const auto change = changes.find(entry.first);
        const std::string& value = change == changes.end() ? entry.second : change->second;
        char line[1024];
        snprintf(line, sizeof line, "   %-30s= %s\n", entry.first.c_str(), value.c_str());
        text += line;
    }
    return text + "\n";
}

} // namespace expected
