// The settings dump: one detail line per setting, as the run will use it.
// Secrets never appear: the BMC password and a password inside the remote
// URI are shown as asterisks.
#include "cmdline/SettingsDump.h"

#include <string>

#include "base/OutsideText.h"
#include "cmdline/OptionTable.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "update/TFirmwareUpdater.h"

namespace {

const char* const MaskedSecret = "********";

const char* YesNo(bool value)
{
    return value ? "yes" : "no";
}

int Slot(const TKeyEntry* keyTable, TKeyIndex key)
{
    return static_cast<int>(keyTable[key].value);
}

int LowByte(const TKeyEntry* keyTable, TKeyIndex key)
{
    return Slot(keyTable, key) & 0xFF;
}

// A yes/no setting that an option can switch on.
const char* SwitchedOn(const TKeyEntry* keyTable, TKeyIndex key, TOptionId option)
{
    return YesNo(IsOptionGiven(option) || keyTable[key].value != 0);
}

void PrintNumber(const char* format, const TKeyEntry* keyTable, TKeyIndex key)
{
    gMessenger->Print(levelDetail, format, keyTable[key].name, Slot(keyTable, key));
}

// Every text value may come from the configuration file or the command
// line, so each is shown escaped, never raw; a file name keeps its
// backslash separators single.
void PrintText(const TKeyEntry* keyTable, TKeyIndex key, const char* value)
{
    gMessenger->Print(levelDetail, "   %-30s= %s\n", keyTable[key].name, EscapeOutsideText(value ? value : "").c_str());
}

void PrintFileName(const TKeyEntry* keyTable, TKeyIndex key, const char* value)
{
    gMessenger->Print(levelDetail, "   %-30s= %s\n", keyTable[key].name, EscapeOutsidePath(value ? value : "").c_str());
}

const char* UpdateTypeText()
{
    return UpdateTypeName(gConfiguration ? gConfiguration->UpdateType() : UpdateUsb);
}

const char* FirstImageFileName()
{
    const TImageFileList* files = gFirmwareImage ? gFirmwareImage->GetFileList() : nullptr;
    return files && !files->names.empty() ? files->names[0].c_str() : "";
}

const char* TestImageHeaderText(const TKeyEntry* keyTable)
{
    if (IsOptionGiven(optionTest)) return YesNo(TestOptionAccepted());
    return YesNo(keyTable[keyTestFwImageFileHeader].value != 0);
}

std::string MaskedUri()
{
    return MaskUriPassword(gConfiguration->RemoteUri().Uri);
}

void PrintLocalSettings(const TKeyEntry* keyTable)
{
    PrintNumber("\n   %-30s= %d seconds\n", keyTable, keyFwRebootWaitingTime);
    PrintNumber("   %-30s= %d seconds\n", keyTable, keyFwUpdateWaitingTime);
    PrintNumber("   %-30s= %d\n", keyTable, keyIPMICommandRetry);
    PrintNumber("   %-30s= %d\n", keyTable, keyFirmwareUpdateRetry);
    PrintNumber("   %-30s= %d seconds\n", keyTable, keyFirmwareUpdateTimeoutValue);
    PrintNumber("   %-30s= %d seconds\n", keyTable, keyPostFwRebootWaitingTime);
    PrintText(keyTable, keyClearPrivateStorage, SwitchedOn(keyTable, keyClearPrivateStorage, optionClear));
    PrintFileName(keyTable, keyLogFile, gMessenger->GetLogFileName());
    PrintText(keyTable, keyQuietMode, SwitchedOn(keyTable, keyQuietMode, optionQuiet));
    gMessenger->Print(levelDetail, "   %-30s= %d\n", keyTable[keyFirmwareUpdateCommandVersion].name,
                      gConfiguration->CommandVersionSet() ? 1 : 0);
    PrintText(keyTable, keyShowDebugMessage, SwitchedOn(keyTable, keyShowDebugMessage, optionDebugMessages));
    PrintText(keyTable, keyWinKCSDriver, gConfiguration->KcsDriverKind() == interfaceKcsMaker ? "qeltipmi" : "msipmi");
    PrintText(keyTable, keyFirmwareUpdateType, UpdateTypeText());
    PrintFileName(keyTable, keyScratchpadFilename, gConfiguration->ScratchpadFilename());
    PrintNumber("   %-30s= 0x%02X\n", keyTable, keyImageType);
    PrintNumber("   %-30s= %d seconds\n", keyTable, keyPhaseOneWaitingTime);
    PrintNumber("   %-30s= %d seconds\n", keyTable, keyPhaseTwoWaitingTime);
    PrintNumber("   %-30s= %d\n", keyTable, keyUSBDeviceSearchingRetry);
    PrintText(keyTable, keyTestFwImageFileHeader, TestImageHeaderText(keyTable));
    PrintNumber("   %-30s= %d seconds\n", keyTable, keyImageTransferWaitingTime);
    PrintNumber("   %-30s= %d bytes\n", keyTable, keyRequestDataLength);
    PrintText(keyTable, keyRebootBMCAndGetVersionAgain, YesNo(keyTable[keyRebootBMCAndGetVersionAgain].value != 0));
    PrintText(keyTable, keyDowngradeOnly, SwitchedOn(keyTable, keyDowngradeOnly, optionDowngrade));
    PrintText(keyTable, keyForceFirmwareUpdate, SwitchedOn(keyTable, keyForceFirmwareUpdate, optionForce));
    PrintFileName(keyTable, keyLocalFirmwareImageFilePath, FirstImageFileName());
}

void PrintRemoteSettings(const TKeyEntry* keyTable)
{
    PrintText(keyTable, keyForceToRebootBMC, SwitchedOn(keyTable, keyForceToRebootBMC, optionForceReboot));
    gMessenger->Print(levelDetail, "   %-30s= %d\n", keyTable[keyServerConnectionRetryCount].name,
                      LowByte(keyTable, keyServerConnectionRetryCount));
    gMessenger->Print(levelDetail, "   %-30s= %d seconds\n", keyTable[keyServerConnectionRetryInterval].name,
                      LowByte(keyTable, keyServerConnectionRetryInterval));
    gMessenger->Print(levelDetail, "   %-30s= %d seconds\n", keyTable[keyInitialConnectionDelayTime].name,
                      LowByte(keyTable, keyInitialConnectionDelayTime));
    PrintText(keyTable, keyServerContinuousTransfer,
              SwitchedOn(keyTable, keyServerContinuousTransfer, optionContinuous));
    PrintText(keyTable, keyRemoteFirmwareImageFilePath, MaskedUri().c_str());
    PrintText(keyTable, keyIPMIInterface, gConfiguration->InterfaceKind() == interfaceRmcpPlus ? "lanplus" : "kcs");
    PrintText(keyTable, keyBMCIP, gConfiguration->BMCIP());
    PrintText(keyTable, keyBMCUserName, gConfiguration->BMCUserName());
    PrintText(keyTable, keyBMCPassword, gConfiguration->BMCPassword()[0] != '\0' ? MaskedSecret : "");
    gMessenger->Print(levelDetail, "   %-30s= %d\n", keyTable[keyCipherSuiteValue].name,
                      LowByte(keyTable, keyCipherSuiteValue));
    gMessenger->Print(levelDetail, "\n");
}

} // namespace

void PrintSettings(const TKeyEntry* keyTable)
{
    if (!keyTable || !gMessenger || !gConfiguration) return;
    PrintLocalSettings(keyTable);
    PrintRemoteSettings(keyTable);
}
