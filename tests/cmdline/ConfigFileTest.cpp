// The general configuration file: line format, number rules, each key's
// rule and refusal message, and the modes handed on at its end.
#include <gtest/gtest.h>

#include <string>

#include "cmdline/ConfigFile.h"
#include "cmdline/SettingsFixture.h"
#include "support/TestFiles.h"

namespace {

// One configuration file in a temporary folder, read through -cfg.
class TConfigRun {
public:
    TResult Read(const std::string& text)
    {
        const std::string path = folder.File("test.cfg");
        WriteTextFile(path, text);
        EXPECT_EQ(gConfiguration->SetConfigFilePath(path.c_str()), rcSuccess);
        gConfiguration->SetConfigFileGiven(1);
        return ReadConfigFile();
    }
    std::string Path() const { return folder.File("test.cfg"); }

    TSettingsObjects objects;
    TTemporaryFolder folder;
};

} // namespace

TEST(ConfigLineHelpers, TrimStripAndDecimal)
{
    EXPECT_EQ(TrimText(" \t\v\f key = v \r\n"), "key = v");
    EXPECT_EQ(TrimText(" \t\r\n"), "");
    EXPECT_EQ(StripComment("a = b # c", "#"), "a = b ");
    EXPECT_EQ(StripComment("a = b # c", ""), "a = b # c");
    EXPECT_EQ(StripComment("#", "#"), "");
    const struct {
        const char* text;
        int16_t value;
    } table[] = {
        {"70000", 4464}, {"40000", -25536}, {"-1", -1},         {"abc", 0},          {"12abc", 12},
        {" +7", 7},      {"32767", 32767},  {"2147483648", -1}, {"-99999999999", 0}, {"", 0},
    };
    for (const auto& row : table) EXPECT_EQ(ConvertDecimalText(row.text), row.value) << row.text;
}

TEST(ConfigFile, NumberRulesOfTheTimingKeys)
{
    const struct {
        const char* line;
        TKeyIndex key;
        uint16_t slot;
    } table[] = {
        {"IPMICommandRetry = 70000", keyIPMICommandRetry, 4464},
        {"IPMICommandRetry = 40000", keyIPMICommandRetry, 4},
        {"IPMICommandRetry = -1", keyIPMICommandRetry, 4},
        {"IPMICommandRetry = abc", keyIPMICommandRetry, 0},
        {"IPMICommandRetry = 12 seconds", keyIPMICommandRetry, 12},
        {"IPMICommandRetry = 2147483648", keyIPMICommandRetry, 4},
        {"PhaseOneWaitingTime = 0", keyPhaseOneWaitingTime, 0},
        {"FirmwareUpdateTimeoutValue = 32767", keyFirmwareUpdateTimeoutValue, 32767},
        {"ServerConnectionRetryCount = 300", keyServerConnectionRetryCount, 300},
        {"PostFwRebootWaitingTime = 5", keyPostFwRebootWaitingTime, 8},
        {"PostFwRebootWaitingTime = 9", keyPostFwRebootWaitingTime, 9},
        {"RequestDataLength = 40", keyRequestDataLength, 40},
        {"RequestDataLength = 200", keyRequestDataLength, 200},
    };
    for (const auto& row : table) {
        TConfigRun run;
        ASSERT_TRUE(run.objects.ok);
        EXPECT_EQ(run.Read(std::string(row.line) + "\n"), rcSuccess) << row.line;
        EXPECT_EQ(gConfiguration->KeySlot(row.key), row.slot) << row.line;
        EXPECT_EQ(run.objects.console.Output(), "") << row.line;
        EXPECT_EQ(run.objects.console.Error(), "") << row.line;
    }
}

TEST(ConfigFile, ServerByteSettingsAreReadModulo256)
{
    TConfigRun run;
    ASSERT_EQ(run.Read("ServerConnectionRetryCount = 300\n"), rcSuccess);
    EXPECT_EQ(gConfiguration->ServerConnectionRetryCount(), 44);
}

TEST(ConfigFile, RequestDataLengthOutOfRangeFallsBackWithNotice)
{
    for (const char* value : {"30", "201", "-5", "x"}) {
        TConfigRun run;
        gConfiguration->SetKeySlot(keyRequestDataLength, 99);
        ASSERT_EQ(run.Read(std::string("RequestDataLength = ") + value + "\n"), rcSuccess);
        EXPECT_EQ(gConfiguration->KeySlot(keyRequestDataLength), 180) << value;
        EXPECT_EQ(run.objects.console.Output(),
                  "\n   RequestDataLength specified in " + run.Path() +
                      " is out of range\n   RequestDataLength will be assigned its default value, 180\n")
            << value;
    }
}

TEST(ConfigFile, YesNoAndChoiceKeys)
{
    const struct {
        const char* line;
        TKeyIndex key;
        uint16_t slot;
    } table[] = {
        {"QuietMode = YES", keyQuietMode, 1},
        {"QuietMode = yes #comment", keyQuietMode, 0},
        {"QuietMode = y", keyQuietMode, 0},
        {"ShowDebugMessage = Yes", keyShowDebugMessage, 1},
        {"RebootBMCAndGetVersionAgain = yes", keyRebootBMCAndGetVersionAgain, 1},
        {"ServerContinuousTransfer = No", keyServerContinuousTransfer, 0},
        {"ServerContinuousTransfer = maybe", keyServerContinuousTransfer, 1},
        {"ForceToRebootBMC = whatever", keyForceToRebootBMC, 1},
        {"ForceToRebootBMC = no", keyForceToRebootBMC, 0},
        {"DowngradeOnly = yes", keyDowngradeOnly, 1},
        {"ForceFirmwareUpdate = nope", keyForceFirmwareUpdate, 0},
    };
    for (const auto& row : table) {
        TConfigRun run;
        EXPECT_EQ(run.Read(std::string(row.line) + "\n"), rcSuccess) << row.line;
        EXPECT_EQ(gConfiguration->KeySlot(row.key), row.slot) << row.line;
    }
}

TEST(ConfigFile, ValuesReachTheObjectsThatOwnThem)
{
    TConfigRun run;
    ASSERT_EQ(run.Read("TestFwImageFileHeader = NO\n"
                       "ClearPrivateStorage = Yes\n"
                       "LocalFirmwareImageFilePath = C:\\images\\fw 2.bin\n"
                       "LogFile = run.log\n"
                       "ScratchpadFilename = other.bin\n"
                       "InterfaceConfigFilePath = my.ini\n"
                       "FirmwareUpdateType = Remote\n"
                       "RemoteFirmwareImageFilePath = ftp://bob:pw@host:2121/fw.bin\n"
                       "BMCIP = fe80::1%3\n"
                       "BMCUserName = admin\n"
                       "BMCPassword = secret\n"
                       "CipherSuiteValue = 0x11\n"
                       "ImageType = 0x1F\n"
                       "FirmwareUpdateCommandVersion = 1\n"),
              rcSuccess);
    EXPECT_EQ(gFirmwareImage->GetVerifyImage(), 0);
    EXPECT_EQ(gConfiguration->KeySlot(keyTestFwImageFileHeader), 0);
    EXPECT_EQ(gFirmwareUpdater->GetClearPrivateStorage(), 1);
    EXPECT_EQ(ImageFileName(), "C:\\images\\fw 2.bin");
    EXPECT_STREQ(gMessenger->GetLogFileName(), "run.log");
    EXPECT_STREQ(gConfiguration->ScratchpadFilename(), "other.bin");
    EXPECT_STREQ(gConfiguration->InterfaceConfigFilePath(), "my.ini");
    EXPECT_EQ(gFirmwareUpdater->GetUpdateType(), UpdateRemote);
    EXPECT_STREQ(gConfiguration->RemoteUri().Uri, "ftp://bob:pw@host:2121/fw.bin");
    EXPECT_EQ(gConfiguration->RemoteUri().Protocol, protocolFtp);
    EXPECT_STREQ(gConfiguration->BMCIP(), "fe80::1%3");
    EXPECT_STREQ(gConfiguration->BMCUserName(), "admin");
    EXPECT_STREQ(gConfiguration->BMCPassword(), "secret");
    EXPECT_EQ(gConfiguration->CipherSuiteValue(), 17);
    EXPECT_EQ(gConfiguration->ImageType(), 31);
    EXPECT_TRUE(gConfiguration->CommandVersionSet());
    EXPECT_TRUE(gConfiguration->ConfigFileRead());
}

TEST(ConfigFile, ChoiceWordsAndTheirFallbacks)
{
    const struct {
        const char* text;
        int32_t updateType;
        uint32_t kcsDriver;
        uint32_t interfaceKind;
    } table[] = {
        {"FirmwareUpdateType = kcs\n", UpdateKcs, 0, 0},
        {"FirmwareUpdateType = ftp\n", UpdateUsb, 0, 0},
        {"FirmwareUpdateType = remote\nWinKCSDriver = QeltIPMI\n", UpdateRemote, 5, 5},
        {"WinKCSDriver = msipmi\n", UpdateKcs, 6, 6},
        {"WinKCSDriver = other\n", UpdateKcs, 6, 6},
        {"FirmwareUpdateType = remote\nIPMIInterface = LanPlus\n", UpdateRemote, 0, 2},
        {"FirmwareUpdateType = usb\nIPMIInterface = lanplus\nWinKCSDriver = qeltipmi\n", UpdateUsb, 5, 5},
        {"FirmwareUpdateType = remote\nIPMIInterface = lanplus\nIPMIInterface = kcs\n", UpdateRemote, 0, 0},
    };
    for (const auto& row : table) {
        TConfigRun run;
        gConfiguration->SetUpdateType(UpdateKcs);
        EXPECT_EQ(run.Read(row.text), rcSuccess) << row.text;
        EXPECT_EQ(gFirmwareUpdater->GetUpdateType(), row.updateType) << row.text;
        EXPECT_EQ(gConfiguration->KcsDriverKind(), row.kcsDriver) << row.text;
        EXPECT_EQ(gConfiguration->InterfaceKind(), row.interfaceKind) << row.text;
    }
}

TEST(ConfigFile, RefusedValuesStopWithTheirMessage)
{
    const std::string long256(256, 'n');
    const struct {
        std::string line;
        const char* format; // %s is the key or value, then the path
        std::string named;
    } table[] = {
        {"ImageType = 300", "\n   Invalid image type %s specified in %s\n", "300"},
        {"ImageType = 0x", "\n   Invalid image type %s specified in %s\n", "0x"},
        {"CipherSuiteValue = 20", "\n   Invalid value for %s specified in %s\n", "CipherSuiteValue"},
        {"BMCPassword = " + std::string(40, 'p'), "\n   Invalid value for %s specified in %s\n", "BMCPassword"},
        {"CipherSuiteValue = 1a", "\n   Invalid value for %s specified in %s\n", "CipherSuiteValue"},
        {"FirmwareUpdateCommandVersion = 2", "\n   Invalid value for %s specified in %s\n",
         "FirmwareUpdateCommandVersion"},
        {"FirmwareUpdateCommandVersion = 1x", "\n   Invalid value for %s specified in %s\n",
         "FirmwareUpdateCommandVersion"},
        {"LogFile = a;b", "\n   Invalid character for %s specified in %s\n", "LogFile"},
        {"LogFile = " + long256, "\n   Invalid value for %s specified in %s\n", "LogFile"},
        {"InterfaceConfigFilePath = a*b", "\n   Invalid character for %s specified in %s\n", "InterfaceConfigFilePath"},
        {"InterfaceConfigFilePath = " + long256 + "x", "\n   Invalid value for %s specified in %s\n",
         "InterfaceConfigFilePath"},
        {"LocalFirmwareImageFilePath = [x]", "\n   Invalid character for %s specified in %s\n",
         "LocalFirmwareImageFilePath"},
        {"LocalFirmwareImageFilePath = " + long256, "\n   Invalid value for %s specified in %s\n",
         "LocalFirmwareImageFilePath"},
        {"ScratchpadFilename = " + long256, "\n   Invalid value for %s specified in %s\n", "ScratchpadFilename"},
        // The image must land in the scratchpad's top folder.
        {"ScratchpadFilename = sub/fw.bin", "\n   Invalid value for %s specified in %s\n", "ScratchpadFilename"},
        {"ScratchpadFilename = sub\\fw.bin", "\n   Invalid value for %s specified in %s\n", "ScratchpadFilename"},
        {"ScratchpadFilename = c:fw.bin", "\n   Invalid value for %s specified in %s\n", "ScratchpadFilename"},
        {"ScratchpadFilename = ..", "\n   Invalid value for %s specified in %s\n", "ScratchpadFilename"},
        {"RemoteFirmwareImageFilePath = sftp://host/fw.bin", "\n   Invalid value for %s specified in %s\n",
         "RemoteFirmwareImageFilePath"},
        {"RemoteFirmwareImageFilePath = http://host/" + std::string(501, 'u'),
         "\n   Invalid value for %s specified in %s\n", "RemoteFirmwareImageFilePath"},
        {"BMCIP = 10.0.0", "\n   Invalid value for %s specified in %s\n", "BMCIP"},
        {"BMCIP = fe80::1%15", "\n   Invalid value for %s specified in %s\n", "BMCIP"},
    };
    for (const auto& row : table) {
        TConfigRun run;
        const TResult result = run.Read("IPMICommandRetry = 9\n" + row.line + "\nPhaseOneWaitingTime = 77\n");
        EXPECT_EQ(result, rcConfigFileError) << row.line;
        char expected[1024];
        snprintf(expected, sizeof expected, row.format, row.named.c_str(), run.Path().c_str());
        EXPECT_EQ(run.objects.console.Error(), expected) << row.line;
        EXPECT_EQ(run.objects.console.Output(), "") << row.line;
        EXPECT_EQ(gConfiguration->KeySlot(keyIPMICommandRetry), 9) << "earlier line kept: " << row.line;
        EXPECT_EQ(gConfiguration->KeySlot(keyPhaseOneWaitingTime), 30) << "later line unread: " << row.line;
    }
}

TEST(ConfigFile, LongestAcceptedValuesAreKeptWhole)
{
    const std::string name255(255, 'n');
    TConfigRun run;
    ASSERT_EQ(run.Read("LogFile = " + name255 + "\nLocalFirmwareImageFilePath = " + name255 +
                       "\nScratchpadFilename = " + name255 + "\n"),
              rcSuccess);
    EXPECT_EQ(std::string(gMessenger->GetLogFileName()), name255);
    EXPECT_EQ(ImageFileName(), name255);
    EXPECT_EQ(std::string(gConfiguration->ScratchpadFilename()), name255);
}

TEST(ConfigFile, ValuesWithoutEffect)
{
    TConfigRun run;
    ASSERT_EQ(run.Read("FirmwareUpdateCommandVersion = 0x1\n"
                       "FirmwareUpdateCommandVersion = 0\n"
                       "LogFile = No\n"
                       "BMCUserName = " +
                       std::string(40, 'u') + "\n"),
              rcSuccess);
    EXPECT_FALSE(gConfiguration->CommandVersionSet());
    EXPECT_STREQ(gMessenger->GetLogFileName(), "");
    EXPECT_STREQ(gConfiguration->BMCUserName(), "");
    EXPECT_EQ(run.objects.console.Error(), "");
}

TEST(ConfigFile, MalformedAndUnknownLines)
{
    TConfigRun run;
    ASSERT_EQ(run.Read("QuietMode=yes\n"
                       "QuietMode =yes\n"
                       "quietmode = yes\n"
                       "#\n"
                       "## QuietMode = yes\n"
                       "   \t \n"
                       "   # indented comment\n"
                       "NoSuchKey = 5\n"
                       "IPMICommandRetry = # nothing\n"
                       "FwRebootWaitingTime = 91\r\n"),
              rcSuccess);
    EXPECT_EQ(gConfiguration->KeySlot(keyQuietMode), 0);
    EXPECT_EQ(gConfiguration->KeySlot(keyFwRebootWaitingTime), 91);
    EXPECT_EQ(gConfiguration->KeySlot(keyIPMICommandRetry), 4);
    EXPECT_EQ(run.objects.console.Output(),
              "\n   Warning: Config format error: QuietMode=yes (hint: PhaseOneWaitingTime = 30)"
              "\n   Warning: Config format error: QuietMode =yes (hint: PhaseOneWaitingTime = 30)"
              "\n   Warning: Config format error: IPMICommandRetry =  (hint: PhaseOneWaitingTime = 30)");
    EXPECT_EQ(gMessenger->GetMode(), modeNormal);
}

TEST(ConfigFile, FormatWarningNeverShowsAPassword)
{
    const struct {
        const char* line;
        const char* shown;
    } table[] = {
        {"BMCPassword=hunter2", "BMCPassword=********"},
        {"BMCPassword hunter2", "BMCPassword ********"},
        {"BMCPassword =hunter2 x", "BMCPassword =********"},
        {"RemoteFirmwareImageFilePath=ftp://bob:hunter2@host/fw.bin",
         "RemoteFirmwareImageFilePath=ftp://bob:********@host/fw.bin"},
        {"RemoteFirmwareImageFilePath=ftp://bob@host:21/fw.bin",
         "RemoteFirmwareImageFilePath=ftp://bob@host:21/fw.bin"},
    };
    for (const auto& row : table) {
        TConfigRun run;
        ASSERT_EQ(run.Read(std::string(row.line) + "\n"), rcSuccess);
        EXPECT_EQ(run.objects.console.Output(),
                  std::string("\n   Warning: Config format error: ") + row.shown + " (hint: PhaseOneWaitingTime = 30)")
            << row.line;
    }
}

// A masked line longer than one piece: its tail is read as a line of its
// own and its format warning must not show the rest of the secret.
TEST(ConfigFile, PiecesOfAMaskedLineAreMaskedToo)
{
    const std::string tail = "tail-of-the-secret";
    const struct {
        std::string line;
        std::string firstShown;
    } table[] = {
        {"BMCPassword=" + std::string(600, 's') + " " + tail, "BMCPassword=********"},
        {"RemoteFirmwareImageFilePath=ftp://bob:" + std::string(600, 's') + " " + tail + "@host/fw.bin",
         "RemoteFirmwareImageFilePath=ftp://bob:********"},
        // The piece ends inside the keyword: the value in the next piece is
        // still the password's.
        {std::string(570, ' ') + "BMCPassword sss " + tail, "BMCP"},
    };
    for (const auto& row : table) {
        TConfigRun run;
        ASSERT_EQ(run.Read(row.line + "\nBMCPassword" + std::string(580, 'x') + "\n"), rcSuccess);
        const std::string output = run.objects.console.Output();
        EXPECT_EQ(output.find(tail), std::string::npos) << output;
        EXPECT_EQ(output.find("sss"), std::string::npos) << output;
        EXPECT_NE(output.find("Warning: Config format error: " + row.firstShown + " (hint"), std::string::npos)
            << output;
        EXPECT_NE(output.find("Warning: Config format error: ******** (hint"), std::string::npos) << output;
        // The next line of the file starts afresh: its own piece is masked by
        // its own key, its tail because it continues it.
        EXPECT_EQ(output.find("xxx"), std::string::npos) << output;
    }
}

TEST(ConfigFile, LongLinesAreReadInPieces)
{
    // The first 574 characters are one line (a comment); the rest of the
    // physical line is read as a line of its own.
    const std::string piece = "#" + std::string(573, 'c');
    {
        TConfigRun run;
        ASSERT_EQ(run.Read(piece + "IPMICommandRetry = 7\n"), rcSuccess);
        EXPECT_EQ(gConfiguration->KeySlot(keyIPMICommandRetry), 7);
    }
    {
        // One character less in the first piece cuts the keyword instead.
        TConfigRun run;
        ASSERT_EQ(run.Read("#" + std::string(572, 'c') + "IPMICommandRetry = 7\n"), rcSuccess);
        EXPECT_EQ(gConfiguration->KeySlot(keyIPMICommandRetry), 4);
    }
}

TEST(ConfigFile, LastOfRepeatedKeysWins)
{
    TConfigRun run;
    ASSERT_EQ(run.Read("FwUpdateWaitingTime = 10\nFwUpdateWaitingTime = 20\n"), rcSuccess);
    EXPECT_EQ(gConfiguration->KeySlot(keyFwUpdateWaitingTime), 20);
}

TEST(ConfigFile, ModesAndPolicyHandedOnAtTheEnd)
{
    const struct {
        const char* text;
        int mode;
        int32_t policy;
    } table[] = {
        {"QuietMode = yes\n", modeQuiet, PolicyQuiet},
        {"QuietMode = yes\nDowngradeOnly = yes\n", modeQuiet, PolicyDowngradeOnly},
        {"DowngradeOnly = yes\nForceFirmwareUpdate = yes\nQuietMode = yes\n", modeQuiet, PolicyForce},
        {"ShowDebugMessage = yes\nQuietMode = yes\n", modeDebug, PolicyQuiet},
        {"# only a comment\n", modeNormal, PolicyNormal},
    };
    for (const auto& row : table) {
        TConfigRun run;
        EXPECT_EQ(run.Read(row.text), rcSuccess) << row.text;
        EXPECT_EQ(gMessenger->GetMode(), row.mode) << row.text;
        EXPECT_EQ(gTargetDevices->GetUpdatePolicy(), row.policy) << row.text;
        EXPECT_TRUE(gConfiguration->ConfigFileRead()) << row.text;
    }
}

TEST(ConfigFile, RefusedValueHandsNothingOn)
{
    TConfigRun run;
    ASSERT_EQ(run.Read("QuietMode = yes\nImageType = 256\n"), rcConfigFileError);
    EXPECT_EQ(gMessenger->GetMode(), modeNormal);
    EXPECT_TRUE(gConfiguration->ConfigFileRead());
}

TEST(ConfigFile, MissingOrEmptyFile)
{
    // A directory or a FIFO is no configuration file: it is not found, and
    // the FIFO does not block the run.
    for (const char* kind : {"directory", "fifo"}) {
        TSettingsObjects objects;
        TTemporaryFolder folder;
        const std::string path = folder.File("special.cfg");
        if (std::string(kind) == "directory") MakeFolders(path);
        else if (!MakeFifo(path)) continue;
        ASSERT_EQ(gConfiguration->SetConfigFilePath(path.c_str()), rcSuccess);
        gConfiguration->SetConfigFileGiven(1);
        EXPECT_EQ(ReadConfigFile(), rcFailed) << kind;
        EXPECT_EQ(objects.console.Error(), "\n   Cannot find the specified config file, " + path + ".\n") << kind;
        EXPECT_FALSE(gConfiguration->ConfigFileRead()) << kind;
    }
    {
        TSettingsObjects objects;
        TTemporaryFolder folder;
        const std::string path = folder.File("absent.cfg");
        ASSERT_EQ(gConfiguration->SetConfigFilePath(path.c_str()), rcSuccess);
        gConfiguration->SetConfigFileGiven(1);
        EXPECT_EQ(ReadConfigFile(), rcFailed);
        EXPECT_EQ(objects.console.Error(), "\n   Cannot find the specified config file, " + path + ".\n");
        EXPECT_EQ(objects.console.Output(), "");
        EXPECT_FALSE(gConfiguration->ConfigFileRead());
    }
    {
        // With detail messages the system's reason follows the error line.
        TSettingsObjects objects;
        TTemporaryFolder folder;
        const std::string path = folder.File("absent.cfg");
        ASSERT_EQ(gConfiguration->SetConfigFilePath(path.c_str()), rcSuccess);
        gConfiguration->SetConfigFileGiven(1);
        gMessenger->SetMode(modeDebug);
        EXPECT_EQ(ReadConfigFile(), rcFailed);
        EXPECT_EQ(objects.console.Error(), "\n   Cannot find the specified config file, " + path + ".\n");
        EXPECT_EQ(objects.console.Output(), "   System reason: No such file or directory\n");
    }
    {
        TConfigRun run;
        EXPECT_EQ(run.Read(""), rcFailed);
        EXPECT_EQ(run.objects.console.Output(), "\n   Cannot know the file size of " + run.Path() + "\n");
        EXPECT_EQ(run.objects.console.Error(), "");
        EXPECT_FALSE(gConfiguration->ConfigFileRead());
    }
}

TEST(ConfigFile, NoMessengerIsAnInternalError)
{
    TSettingsObjects objects;
    (void)DestroyMessenger();
    EXPECT_EQ(ReadConfigFile(), rcInternalError);
}
