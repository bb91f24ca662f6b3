// The settings record: key table with defaults, setters and their limits.
#include "settings/TConfiguration.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "base/TextValues.h"
#include "platform/SecretWipe.h"
#include "settings/Validation.h"

TConfiguration* gConfiguration = nullptr;

[[nodiscard]] TResult CreateConfiguration()
{
    if (gConfiguration) return rcSuccess;
    gConfiguration = new (std::nothrow) TConfiguration();
    return gConfiguration ? rcSuccess : rcFailed;
}

[[nodiscard]] TResult DestroyConfiguration()
{
    delete gConfiguration;
    gConfiguration = nullptr;
    return rcSuccess;
}

namespace {

struct TKeyDefault {
    const char* name;
    uint16_t value;
};

// Order is the key table's order; see TKeyIndex.
const TKeyDefault KeyDefaults[keyCount] = {
    {"PhaseOneWaitingTime", 30},
    {"PhaseTwoWaitingTime", 180},
    {"FwUpdateWaitingTime", 400},
    {"FwRebootWaitingTime", 90},
    {"IPMICommandRetry", 4},
    {"USBDeviceSearchingRetry", 4},
    {"FirmwareUpdateRetry", 4},
    {"TestFwImageFileHeader", 1},
    {"ServerConnectionRetryCount", 5},
    {"ServerConnectionRetryInterval", 10},
    {"InitialConnectionDelayTime", 3},
    {"ServerContinuousTransfer", 1},
    {"ForceToRebootBMC", 0},
    {"ScratchpadFilename", 0},
    {"ImageType", 0},
    {"ImageTransferWaitingTime", 5},
    {"FirmwareUpdateTimeoutValue", 3600},
    {"PostFwRebootWaitingTime", 8},
    {"RequestDataLength", 180},
    {"RebootBMCAndGetVersionAgain", 0},
    {"ClearPrivateStorage", 0},
    {"LogFile", 0},
    {"QuietMode", 0},
    {"InterfaceConfigFilePath", 0},
    {"FirmwareUpdateCommandVersion", 0},
    {"ShowDebugMessage", 0},
    {"WinKCSDriver", 0},
    {"FirmwareUpdateType", 0},
    {"DowngradeOnly", 0},
    {"ForceFirmwareUpdate", 0},
    {"LocalFirmwareImageFilePath", 0},
    {"RemoteFirmwareImageFilePath", 0},
    {"IPMIInterface", 0},
    {"BMCIP", 0},
    {"BMCUserName", 0},
    {"BMCPassword", 0},
    {"CipherSuiteValue", 255},
};

} // namespace

TConfiguration::TConfiguration()
{
    for (int index = 0; index < keyCount; ++index) {
        snprintf(keyTable[index].name, sizeof keyTable[index].name, "%s", KeyDefaults[index].name);
        keyTable[index].value = KeyDefaults[index].value;
    }
}

int TConfiguration::FindKey(const char* name) const
{
    if (!name) return -1;
    for (int index = 0; keyTable[index].name[0] != '\0'; ++index) {
        if (strcmp(keyTable[index].name, name) == 0) return index;
    }
    return -1;
}

TResult TConfiguration::SetBMCIP(const char* text)
{
    if (!text) return rcInvalidFormat;
    if (strlen(text) >= MaxBMCIPLength + 1) return rcOutOfRange;
    const TResult valid = ValidateIpAddress(text);
    if (valid != rcSuccess) return valid;
    bmcIp = text;
    return rcSuccess;
}

namespace {

// The three credential setters wipe their field first and leave it empty
// when the value is refused; an earlier password leaves nothing behind.
[[nodiscard]] TResult StoreCredential(std::string& field, const char* text)
{
    WipeString(field);
    if (!text) return rcInvalidFormat;
    if (strlen(text) >= TConfiguration::MaxCredentialLength + 1) return rcOutOfRange;
    field = text;
    return rcSuccess;
}

[[nodiscard]] TResult StorePath(std::string& field, const char* text)
{
    if (!text) return rcInvalidFormat;
    if (strlen(text) > TConfiguration::MaxPathLength) return rcOutOfRange;
    field = text;
    return rcSuccess;
}

} // namespace

TResult TConfiguration::SetBMCUserName(const char* text)
{
    return StoreCredential(bmcUserName, text);
}

TResult TConfiguration::SetBMCPassword(const char* text)
{
    return StoreCredential(bmcPassword, text);
}

void TConfiguration::WipeSecrets()
{
    WipeString(bmcPassword);
    WipeMemory(remoteUri.Uri, sizeof remoteUri.Uri);
    remoteUri.UriLength = 0;
}

TResult TConfiguration::SetInterfaceName(const char* text)
{
    return StoreCredential(interfaceName, text);
}

TResult TConfiguration::SetRemoteUri(const char* text)
{
    return ::SetRemoteUri(remoteUri, text);
}

TResult TConfiguration::SetScratchpadFilename(const char* text)
{
    if (!text) return rcFailed;
    // The name is written onto the scratchpad disk as given: never cut it.
    if (strlen(text) > MaxScratchpadFilenameLength) return rcOutOfRange;
    // The image must land in the disk's top folder, where the BMC looks.
    if (!IsNameWithinFolder(text)) return rcInvalidFormat;
    scratchpadFilename = text;
    return rcSuccess;
}

TResult TConfiguration::SetConfigFilePath(const char* text)
{
    return StorePath(configFilePath, text);
}

TResult TConfiguration::SetInterfaceConfigFilePath(const char* text)
{
    return StorePath(interfaceConfigFilePath, text);
}

TResult TConfiguration::SetImageType(const char* numberText)
{
    uint32_t value = 0;
    if (ParseNumberText(numberText, &value) != rcSuccess || value > 255) return rcFailed;
    keyTable[keyImageType].value = static_cast<uint16_t>(value);
    return rcSuccess;
}

TResult TConfiguration::SetCipherSuiteValue(const char* numberText)
{
    uint32_t value = 0;
    const TResult parsed = ParseNumberText(numberText, &value);
    if (parsed != rcSuccess) return parsed;
    if (value > 19) return rcOutOfRange;
    keyTable[keyCipherSuiteValue].value = static_cast<uint16_t>(value);
    return rcSuccess;
}

TResult TConfiguration::SetServerByteSetting(TKeyIndex key, const char* numberText)
{
    uint32_t value = 0;
    const TResult parsed = ParseNumberText(numberText, &value);
    if (parsed != rcSuccess) return parsed;
    if (value > 255) return rcOutOfRange;
    keyTable[key].value = static_cast<uint16_t>(value);
    return rcSuccess;
}

TResult TConfiguration::SetCommandVersion(const char* numberText)
{
    uint32_t value = 0;
    const TResult parsed = ParseNumberText(numberText, &value);
    if (parsed != rcSuccess) return parsed;
    if (value != 1) return rcOutOfRange;
    commandVersionSet = 1;
    return rcSuccess;
}
