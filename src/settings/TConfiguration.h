// TConfiguration: the single settings record. Defaults, then the general
// configuration file, then the command line write it; everybody else reads
// it. Numeric and yes/no settings live in the key table's 16-bit slots.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/InterfaceKind.h"
#include "base/ResultCodes.h"
#include "base/UpdateChoices.h"

enum TProtocol : uint8_t { protocolTftp = 0, protocolFtp = 1, protocolHttp = 2 };

// Position of each key in the key table.
enum TKeyIndex : int {
    keyPhaseOneWaitingTime = 0,
    keyPhaseTwoWaitingTime,
    keyFwUpdateWaitingTime,
    keyFwRebootWaitingTime,
    keyIPMICommandRetry,
    keyUSBDeviceSearchingRetry,
    keyFirmwareUpdateRetry,
    keyTestFwImageFileHeader,
    keyServerConnectionRetryCount,
    keyServerConnectionRetryInterval,
    keyInitialConnectionDelayTime,
    keyServerContinuousTransfer,
    keyForceToRebootBMC,
    keyScratchpadFilename,
    keyImageType,
    keyImageTransferWaitingTime,
    keyFirmwareUpdateTimeoutValue,
    keyPostFwRebootWaitingTime,
    keyRequestDataLength,
    keyRebootBMCAndGetVersionAgain,
    keyClearPrivateStorage,
    keyLogFile,
    keyQuietMode,
    keyInterfaceConfigFilePath,
    keyFirmwareUpdateCommandVersion,
    keyShowDebugMessage,
    keyWinKCSDriver,
    keyFirmwareUpdateType,
    keyDowngradeOnly,
    keyForceFirmwareUpdate,
    keyLocalFirmwareImageFilePath,
    keyRemoteFirmwareImageFilePath,
    keyIPMIInterface,
    keyBMCIP,
    keyBMCUserName,
    keyBMCPassword,
    keyCipherSuiteValue,
    keyCount, // 37 named keys; the table's 38th entry has an empty name
};

struct TKeyEntry {
    char name[64];
    uint16_t value;
};

struct TRemoteUri {
    char Uri[513];
    int32_t UriLength;
    uint8_t Protocol;
};

class TConfiguration {
public:
    TConfiguration();
    TConfiguration(const TConfiguration&) = delete;
    TConfiguration& operator=(const TConfiguration&) = delete;

    // Limits of the text fields.
    static const size_t MaxBMCIPLength = 59;
    static const size_t MaxCredentialLength = 39;
    static const size_t MaxScratchpadFilenameLength = 255;
    static const size_t MaxPathLength = 256;
    static const size_t MaxUriLength = 512;

    uint32_t InterfaceKind() const { return interfaceKind; }
    void SetInterfaceKind(uint32_t kind) { interfaceKind = kind; }
    uint32_t KcsDriverKind() const { return kcsDriverKind; }
    void SetKcsDriverKind(uint32_t kind) { kcsDriverKind = kind; }
    uint32_t ConfiguredInterface() const { return configuredInterface; }
    void SetConfiguredInterface(uint32_t kind) { configuredInterface = kind; }

    const char* BMCIP() const { return bmcIp.c_str(); }
    const char* BMCUserName() const { return bmcUserName.c_str(); }
    const char* BMCPassword() const { return bmcPassword.c_str(); }
    const char* InterfaceName() const { return interfaceName.c_str(); }
    const TRemoteUri& RemoteUri() const { return remoteUri; }
    const char* ScratchpadFilename() const { return scratchpadFilename.c_str(); }
    const char* CommentMarker() const { return "#"; }
    const char* ConfigFilePath() const { return configFilePath.c_str(); }
    const char* InterfaceConfigFilePath() const { return interfaceConfigFilePath.c_str(); }

    [[nodiscard]] TResult SetBMCIP(const char* text);
    [[nodiscard]] TResult SetBMCUserName(const char* text);
    [[nodiscard]] TResult SetBMCPassword(const char* text);
    [[nodiscard]] TResult SetInterfaceName(const char* text);
    [[nodiscard]] TResult SetRemoteUri(const char* text);
    // Overwrites the BMC password and the remote URI (with the password it
    // may carry) once the run needs neither any more.
    void WipeSecrets();
    [[nodiscard]] TResult SetScratchpadFilename(const char* text);
    [[nodiscard]] TResult SetConfigFilePath(const char* text);
    [[nodiscard]] TResult SetInterfaceConfigFilePath(const char* text);
    [[nodiscard]] TResult SetImageType(const char* numberText);
    [[nodiscard]] TResult SetCipherSuiteValue(const char* numberText);
    // For keyServerConnectionRetryCount, ...RetryInterval, InitialConnectionDelayTime.
    [[nodiscard]] TResult SetServerByteSetting(TKeyIndex key, const char* numberText);
    [[nodiscard]] TResult SetCommandVersion(const char* numberText);
    void SetServerContinuousTransfer(uint8_t value) { keyTable[keyServerContinuousTransfer].value = value; }
    void SetForceToRebootBMC(uint8_t value) { keyTable[keyForceToRebootBMC].value = value; }

    bool ConfigFileRead() const { return configFileRead != 0; }
    void SetConfigFileRead(uint8_t flag) { configFileRead = flag; }
    bool ConfigFileGiven() const { return configFileGiven != 0; }
    void SetConfigFileGiven(uint8_t flag) { configFileGiven = flag; }
    bool CommandVersionSet() const { return commandVersionSet != 0; }
    void SetCommandVersionSet(uint8_t flag) { commandVersionSet = flag; }
    // The update type (a TUpdateType), key FirmwareUpdateType, option -mode.
    int32_t UpdateType() const { return updateType; }
    void SetUpdateType(int32_t type) { updateType = type; }
    // 1: the BMC clears its private storage before flashing (key
    // ClearPrivateStorage, option -c).
    uint8_t ClearPrivateStorage() const { return clearPrivateStorage; }
    void SetClearPrivateStorage(uint8_t flag) { clearPrivateStorage = flag; }
    // The update policy (a TUpdatePolicy), from the force, downgrade and
    // quiet settings.
    int32_t UpdatePolicy() const { return updatePolicy; }
    void SetUpdatePolicy(int32_t policy) { updatePolicy = policy; }
    // 1: the image's partition CRCs are checked (key TestFwImageFileHeader,
    // option -t).
    uint8_t VerifyImage() const { return verifyImage; }
    void SetVerifyImage(uint8_t flag) { verifyImage = flag; }

    // The key table: 37 named entries and the empty end entry.
    TKeyEntry* KeyTable() { return keyTable; }
    const TKeyEntry* KeyTable() const { return keyTable; }
    uint16_t KeySlot(TKeyIndex key) const { return keyTable[key].value; }
    void SetKeySlot(TKeyIndex key, uint16_t value) { keyTable[key].value = value; }
    // Index of a key name (matched with case), or -1.
    int FindKey(const char* name) const;

    bool ServerContinuousTransfer() const { return KeySlot(keyServerContinuousTransfer) == 1; }
    bool ForceToRebootBMC() const { return KeySlot(keyForceToRebootBMC) == 1; }
    uint8_t ServerConnectionRetryCount() const { return KeySlot(keyServerConnectionRetryCount) & 0xFF; }
    uint8_t ServerConnectionRetryInterval() const { return KeySlot(keyServerConnectionRetryInterval) & 0xFF; }
    uint8_t InitialConnectionDelayTime() const { return KeySlot(keyInitialConnectionDelayTime) & 0xFF; }
    uint8_t CipherSuiteValue() const { return KeySlot(keyCipherSuiteValue) & 0xFF; }
    uint8_t ImageType() const { return KeySlot(keyImageType) & 0xFF; }

    // Used by SetRemoteUri's validator to fill the record.
    TRemoteUri& MutableRemoteUri() { return remoteUri; }

private:
    uint32_t interfaceKind = interfaceKcsDefault;
    std::string bmcIp;
    std::string bmcUserName;
    std::string bmcPassword;
    std::string interfaceName;
    TRemoteUri remoteUri = {};
    std::string scratchpadFilename = "zarn_fw.bin";
    TKeyEntry keyTable[keyCount + 1] = {};
    uint8_t configFileRead = 0;
    std::string configFilePath;
    std::string interfaceConfigFilePath = "intf.ini";
    uint8_t configFileGiven = 0;
    uint8_t commandVersionSet = 0;
    int32_t updateType = UpdateUsb;
    uint8_t clearPrivateStorage = 0;
    int32_t updatePolicy = PolicyNormal;
    uint8_t verifyImage = 1;
    uint32_t kcsDriverKind = 0;
    uint32_t configuredInterface = 0;
};

extern TConfiguration* gConfiguration;
[[nodiscard]] TResult CreateConfiguration();
[[nodiscard]] TResult DestroyConfiguration();
