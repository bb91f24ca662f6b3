// The settings dump: the whole listing as the defaults give it, values that
// options switch on, and the password never in the clear.
#include <gtest/gtest.h>

#include <string>

#include "cmdline/CommandLine.h"
#include "cmdline/ExpectedDump.h"
#include "cmdline/SettingsDump.h"
#include "cmdline/SettingsFixture.h"
#include "support/TestFiles.h"

namespace {

// The value shown on the dump line of one setting.
std::string ShownValue(const std::string& dump, const std::string& name)
{
    const std::string start = "   " + name;
    size_t position = dump.find(start + std::string(30 - name.size(), ' ') + "= ");
    if (position == std::string::npos) return "<missing>";
    position += 3 + 30 + 2;
    return dump.substr(position, dump.find('\n', position) - position);
}

} // namespace

TEST(SettingsDump, ListsEveryDefaultInOrderInDebugMode)
{
    TSettingsObjects objects;
    gMessenger->SetMode(modeDebug);
    PrintSettings(gConfiguration->KeyTable());
    EXPECT_EQ(objects.console.Output(), expected::Dump());
    EXPECT_EQ(objects.console.Error(), "");
}

TEST(SettingsDump, SilentWithoutDebugGoesToTheLog)
{
    TTemporaryFolder folder;
    TSettingsObjects objects;
    PrintSettings(gConfiguration->KeyTable());
    EXPECT_EQ(objects.console.Output(), "");
    ASSERT_TRUE(gMessenger->SetLogFileName(folder.File("dump.log").c_str()));
    const char* argv[] = {"tarvikw32"};
    ASSERT_EQ(gMessenger->OpenLog(1, argv), rcSuccess);
    PrintSettings(gConfiguration->KeyTable());
    EXPECT_EQ(objects.console.Output(), "");
    (void)DestroyMessenger();
    EXPECT_EQ(ReadTextFile(folder.File("dump.log")),
              "tarvikw32 \n" + expected::Dump({{"LogFile", folder.File("dump.log")}}));
}

TEST(SettingsDump, ShowsWhatTheCommandLineChose)
{
    const struct {
        std::vector<std::string> options;
        const char* name;
        const char* shown;
    } table[] = {
        {{"-mode=kcs", "-c"}, "ClearPrivateStorage", "yes"},
        {{"-mode=kcs", "-q"}, "QuietMode", "yes"},
        {{"-mode=kcs", "-d"}, "DowngradeOnly", "yes"},
        {{"-mode=kcs", "-f"}, "ForceFirmwareUpdate", "yes"},
        {{"-mode=kcs", "-t=n"}, "TestFwImageFileHeader", "no"},
        {{"-mode=kcs", "-t=Y"}, "TestFwImageFileHeader", "yes"},
        {{"-r"}, "TestFwImageFileHeader", "yes"},
        {{"-mode=kcs", "-kcsdriver=qeltipmi"}, "WinKCSDriver", "qeltipmi"},
        {{"-mode=kcs"}, "WinKCSDriver", "msipmi"},
        {{"-mode=kcs"}, "FirmwareUpdateType", "kcs"},
        {{"-mode=kcs"}, "LocalFirmwareImageFilePath", "zarn_fw.bin"},
        {{"-mode=kcs", "-i=my fw.bin"}, "LocalFirmwareImageFilePath", "my fw.bin"},
        {{"-mode=remote", "-uri=ftp://bob:hunter2@host:21/fw.bin", "-F"}, "ForceToRebootBMC", "yes"},
        {{"-mode=remote", "-uri=ftp://bob:hunter2@host:21/fw.bin"},
         "RemoteFirmwareImageFilePath",
         "ftp://bob:********@host:21/fw.bin"},
        {{"-mode=remote", "-uri=ftp://bob@host:21/fw.bin"}, "RemoteFirmwareImageFilePath", "ftp://bob@host:21/fw.bin"},
        // Bytes a terminal would act on are shown escaped, the password still masked.
        {{"-mode=remote", "-uri=ftp://bob:hunter2@host/f\x1b[2J.bin"},
         "RemoteFirmwareImageFilePath",
         "ftp://bob:********@host/f\\x1B[2J.bin"},
        {{"-mode=remote", "-uri=tftp://h/f", "-R=300"}, "ServerConnectionRetryCount", "5"},
        {{"-mode=remote", "-uri=tftp://h/f", "-R=200"}, "ServerConnectionRetryCount", "200"},
        {{"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=admin", "-P=s3cret", "-C=3"},
         "BMCPassword",
         "********"},
        {{"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=admin", "-P=s3cret", "-C=3"},
         "IPMIInterface",
         "lanplus"},
        {{"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=admin", "-P=s3cret", "-C=3"},
         "CipherSuiteValue",
         "3"},
        {{"-mode=kcs", "-debugmsg"}, "ShowDebugMessage", "yes"},
        {{"-mode=remote", "-uri=tftp://h/f", "-cmdver=1"}, "FirmwareUpdateCommandVersion", "1"},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        TArgumentList arguments(row.options);
        (void)ParseCommandLine(arguments.Count(), arguments.Values());
        gMessenger->SetMode(modeDebug);
        objects.console.Clear();
        PrintSettings(gConfiguration->KeyTable());
        const std::string dump = objects.console.Output();
        EXPECT_EQ(ShownValue(dump, row.name), row.shown) << row.name << " with " << row.options.back();
        EXPECT_EQ(dump.find("hunter2"), std::string::npos);
        EXPECT_EQ(dump.find("s3cret"), std::string::npos);
    }
}

TEST(SettingsDump, ShowsTheSlotsAsUnsignedSixteenBits)
{
    TSettingsObjects objects;
    gMessenger->SetMode(modeDebug);
    gConfiguration->SetKeySlot(keyFwRebootWaitingTime, 40000);
    gConfiguration->SetKeySlot(keyImageType, 0x1F);
    gConfiguration->SetKeySlot(keyInitialConnectionDelayTime, 300);
    PrintSettings(gConfiguration->KeyTable());
    const std::string dump = objects.console.Output();
    EXPECT_EQ(ShownValue(dump, "FwRebootWaitingTime"), "40000 seconds");
    EXPECT_EQ(ShownValue(dump, "ImageType"), "0x1F");
    EXPECT_EQ(ShownValue(dump, "InitialConnectionDelayTime"), "44 seconds");
}

// Every text value of the dump comes from outside the program: bytes a
// terminal would act on (escape, bell, line breaks, bytes above ASCII) are
// shown as \xNN on the console and in the log, whichever setter took them.
TEST(SettingsDump, ShowsEveryTextValueEscaped)
{
    const std::string hostile = "a\x1b[31mb\a\r\n\xe9";
    const std::string shown = "a\\x1B[31mb\\x07\\x0D\\x0A\\xE9";
    TSettingsObjects objects;
    gMessenger->SetMode(modeDebug);
    // The address's own validation refuses such text before the dump could
    // show it; every other field takes it.
    EXPECT_NE(gConfiguration->SetBMCIP(hostile.c_str()), rcSuccess);
    const char* const fields[] = {"LogFile", "ScratchpadFilename", "BMCUserName", "RemoteFirmwareImageFilePath",
                                  "LocalFirmwareImageFilePath"};
    ASSERT_TRUE(gMessenger->SetLogFileName(hostile.c_str()));
    ASSERT_EQ(gConfiguration->SetScratchpadFilename(hostile.c_str()), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCUserName(hostile.c_str()), rcSuccess);
    ASSERT_EQ(gConfiguration->SetRemoteUri(("tftp://h/" + hostile).c_str()), rcSuccess);
    gFirmwareImage->AddFileName(hostile.c_str());
    PrintSettings(gConfiguration->KeyTable());
    const std::string dump = objects.console.Output();
    EXPECT_EQ(dump.find_first_of("\x1b\a\r\xe9"), std::string::npos) << dump;
    for (const char* field : fields) {
        const std::string expected = std::string(field) == "RemoteFirmwareImageFilePath" ? "tftp://h/" + shown : shown;
        EXPECT_EQ(ShownValue(dump, field), expected) << field;
    }
}
