// Parsing options: the -cfg pre-pass, each option's refusals with their
// exact messages, and what accepted options change.
#include <gtest/gtest.h>

#include <string>

#include "cmdline/CommandLine.h"
#include "cmdline/ExpectedTexts.h"
#include "cmdline/SettingsFixture.h"
#include "support/TestFiles.h"

namespace {

using expected::Banner;
using expected::ErrorLines;
using expected::TryLine;

struct TOptionCase {
    std::vector<std::string> options;
    TResult result;
    std::string output;
    std::string error;
};

void CheckParse(const TOptionCase& row)
{
    TSettingsObjects objects;
    ASSERT_TRUE(objects.ok);
    TArgumentList arguments(row.options);
    const TResult result = ParseCommandLine(arguments.Count(), arguments.Values());
    const std::string label = row.options.empty() ? "(none)" : row.options.back().substr(0, 40);
    EXPECT_EQ(result, row.result) << label;
    EXPECT_EQ(objects.console.Output(), row.output) << label;
    EXPECT_EQ(objects.console.Error(), row.error) << label;
}

} // namespace

TEST(ParseCommandLine, RefusedArgumentsPrintTheirErrorAndEndWithNine)
{
    const TOptionCase table[] = {
        {{"-f", "-force"}, rcCommandLineError, Banner, "\n   Option Duplicate\n"},
        {{"-mode=kcs", "-i=a", "-input=b"}, rcCommandLineError, Banner, "\n   Option Duplicate\n"},
        {{"-mode=ftp"}, rcCommandLineError, Banner, ErrorLines("Update Mode Unknown", "-mode")},
        {{"-mode=a;b"}, rcCommandLineError, Banner, ErrorLines("Property Character Invalid", "-mode")},
        {{"-h=1"}, rcCommandLineError, Banner, ErrorLines("Property Unallowable", "-h")},
        {{"-mode=kcs", "-i"}, rcCommandLineError, Banner, ErrorLines("Property Value Required", "-i")},
        {{"-mode=kcs", "-i="}, rcCommandLineError, Banner, ErrorLines("Property Value Required", "-i")},
        {{"abc"}, rcCommandLineError, Banner, ErrorLines("Option Invalid", "abc")},
        {{"-mode=kcs", "x=1"}, rcCommandLineError, Banner, ErrorLines("Option Invalid", "x=1")},
        {{"-x"}, rcCommandLineError, Banner, ErrorLines("Option Invalid", "-x")},
        {{"-X=5"}, rcCommandLineError, Banner, ErrorLines("Option Invalid", "-X")},
        // A password too long for its field is refused, not left empty.
        {{"-P=" + std::string(40, 'p')}, rcCommandLineError, Banner, ErrorLines("Property Out of Range", "-P")},
        {{"-mode=remote", "-uri=sftp://h/f"},
         rcCommandLineError,
         Banner,
         ErrorLines("Property Invalid Format", "-uri")},
        {{"-mode=remote", "-f", "-uri=ftp://bob:pw@h:0/f"},
         rcCommandLineError,
         Banner,
         ErrorLines("Property Invalid Format", "-uri")},
        {{"-mode=remote", "-uri="}, rcCommandLineError, Banner, ErrorLines("Property Value Required", "-uri")},
        {{"-mode=remote", "-uri"}, rcCommandLineError, Banner, ErrorLines("Property Value Required", "-uri")},
        {{"-mode=kcs", "-H=10.0.0"}, rcCommandLineError, Banner, ErrorLines("Property Invalid Format", "-H")},
        {{"-mode=kcs", "-H=" + std::string(60, '1')},
         rcCommandLineError,
         Banner,
         ErrorLines("Property Out of Range", "-H")},
        {{"-C=25"}, rcCommandLineError, Banner, ErrorLines("Property Out of Range", "-C")},
        {{"-C=1a"}, rcCommandLineError, Banner, ErrorLines("Property Invalid Format", "-C")},
        {{"-R=300"}, rcCommandLineError, Banner, ErrorLines("Property Out of Range", "-R")},
        {{"-I=x"}, rcCommandLineError, Banner, ErrorLines("Property Invalid Format", "-I")},
        {{"-D=256"}, rcCommandLineError, Banner, ErrorLines("Property Out of Range", "-D")},
        {{"-cmdver=2"}, rcCommandLineError, Banner, ErrorLines("Property Out of Range", "-cmdver")},
        {{"-t=maybe"}, rcCommandLineError, Banner, ErrorLines("Property Value Invalid", "-t")},
        {{"-n=lan"}, rcCommandLineError, Banner, ErrorLines("Property Value Invalid", "-n")},
        {{"-kcsdriver=other"}, rcCommandLineError, Banner, ErrorLines("Property Value Invalid", "-kcsdriver")},
        {{"-l=a;b"}, rcCommandLineError, Banner, ErrorLines("Property Character Invalid", "-l")},
        {{"-i=[x]"}, rcCommandLineError, Banner, ErrorLines("Property Character Invalid", "-i")},
        {{"-cfg=a+b"}, rcCommandLineError, Banner, ErrorLines("Property Character Invalid", "-cfg")},
        {{"-mode=kcs", "-i=" + std::string(126, 'f')},
         rcCommandLineError,
         Banner,
         ErrorLines("Property Out of Range", "-i")},
        {{"-mode=kcs", std::string(129, 'y')},
         rcCommandLineError,
         Banner,
         ErrorLines("Property Out of Range", std::string(128, 'y'))},
        {{"-mode=remote", "-uri=http://h/" + std::string(504, 'u')},
         rcCommandLineError,
         Banner,
         ErrorLines("Property Out of Range", "-uri")},
        {{}, rcCommandLineError, Banner, ErrorLines("Option Invalid", "needs -mode")},
    };
    for (const TOptionCase& row : table) CheckParse(row);
}

TEST(ParseCommandLine, LongestArgumentsAreAccepted)
{
    const TOptionCase table[] = {
        {{"-mode=kcs", "-i=" + std::string(125, 'f')}, rcSuccess, Banner, ""},
        {{"-mode=remote", "-uri=http://h/" + std::string(503, 'u')}, rcSuccess, Banner, ""},
    };
    for (const TOptionCase& row : table) CheckParse(row);
}

TEST(ParseCommandLine, AcceptedOptionsReachTheirOwners)
{
    TSettingsObjects objects;
    TArgumentList arguments({"-mode=Remote", "-uri=FTP://bob@host:2121/fw.bin", "-n=LANPLUS", "-H=fe80::1",
                             "-U=" + std::string(40, 'u'), "-P=pw", "-C=0x13", "-R=7", "-I=8", "-D=9", "-cmdver=0x01",
                             "-kcsdriver=QeltIPMI"});
    // -kcsdriver with -n is refused by the rules only after all were parsed.
    EXPECT_EQ(ParseCommandLine(arguments.Count(), arguments.Values()), rcCommandLineError);
    EXPECT_EQ(objects.console.Error(), ErrorLines("Option Conflict", "-n and -kcsdriver"));
    EXPECT_EQ(gFirmwareUpdater->GetUpdateType(), UpdateRemote);
    EXPECT_EQ(gConfiguration->RemoteUri().Protocol, protocolFtp);
    EXPECT_STREQ(gConfiguration->InterfaceName(), "LANPLUS");
    EXPECT_STREQ(gConfiguration->BMCIP(), "fe80::1");
    EXPECT_STREQ(gConfiguration->BMCUserName(), "");
    EXPECT_STREQ(gConfiguration->BMCPassword(), "pw");
    EXPECT_EQ(gConfiguration->CipherSuiteValue(), 19);
    EXPECT_EQ(gConfiguration->ServerConnectionRetryCount(), 7);
    EXPECT_EQ(gConfiguration->ServerConnectionRetryInterval(), 8);
    EXPECT_EQ(gConfiguration->InitialConnectionDelayTime(), 9);
    EXPECT_TRUE(gConfiguration->CommandVersionSet());
    EXPECT_EQ(gConfiguration->KcsDriverKind(), 5u);
    EXPECT_EQ(gConfiguration->InterfaceKind(), 5u);
}

TEST(ParseOption, CutsTheArgumentAtTheEqualsSign)
{
    TSettingsObjects objects;
    std::string argument = "-mode=usb";
    EXPECT_EQ(ParseOption(argument), optionValid);
    EXPECT_EQ(argument, "-mode");
    std::string input = "-i=fw.bin";
    EXPECT_EQ(ParseOption(input), optionInputAccepted);
    EXPECT_EQ(ImageFileName(), "fw.bin");
    std::string bare = "-n";
    EXPECT_EQ(ParseOption(bare), optionValid);
    EXPECT_STREQ(gConfiguration->InterfaceName(), "lanplus");
    EXPECT_EQ(gConfiguration->InterfaceKind(), 0u);
    EXPECT_TRUE(IsOptionGiven(optionNetwork));
    EXPECT_FALSE(OptionHasValue(optionNetwork));
}

TEST(ParseOption, NetworkChoiceFallsBackOutsideRemoteMode)
{
    const struct {
        std::vector<std::string> options;
        uint32_t interfaceKind;
    } table[] = {
        {{"-n=lanplus"}, 0},
        {{"-kcsdriver=msipmi", "-n=lanplus"}, 6},
        {{"-mode=remote", "-n=lanplus"}, 2},
        {{"-n=lanplus", "-mode=remote"}, 0},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        for (std::string argument : row.options) {
            ASSERT_EQ(ParseOption(argument), optionValid) << argument;
        }
        EXPECT_EQ(gConfiguration->InterfaceKind(), row.interfaceKind) << row.options.back();
    }
}

TEST(ParseCommandLine, ModeWordsAndRevisionDebugInEitherOrder)
{
    const struct {
        std::vector<std::string> options;
        int32_t updateType;
        int mode;
    } table[] = {
        {{"-mode=USB"}, UpdateUsb, modeNormal},
        {{"-mode=kcs", "-debugmsg"}, UpdateKcs, modeDebug},
        {{"-r", "-debugmsg"}, UpdateUsb, modeRevisionDebug},
        {{"-debugmsg", "-r"}, UpdateUsb, modeRevisionDebug},
        {{"-revision"}, UpdateUsb, modeRevision},
        {{"-mode=kcs", "-q"}, UpdateKcs, modeQuiet},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        TArgumentList arguments(row.options);
        EXPECT_EQ(ParseCommandLine(arguments.Count(), arguments.Values()), rcSuccess) << row.options[0];
        EXPECT_EQ(gFirmwareUpdater->GetUpdateType(), row.updateType) << row.options[0];
        EXPECT_EQ(gMessenger->GetMode(), row.mode) << row.options[0];
    }
}

TEST(PrescanConfigOption, ErrorsPrintWithoutBanner)
{
    const struct {
        std::vector<std::string> options;
        std::string error;
    } table[] = {
        {{"-cfg"}, "\nError! Property Value Required: -cfg\n" + TryLine},
        {{"-f", "-cfg="}, "\nError! Property Value Required: -cfg\n" + TryLine},
        {{"-cfg=a.cfg", "-cfg=b.cfg"}, "\nError! Option Duplicate: -cfg\n" + TryLine},
        {{"-cfg=a;b.cfg"}, "\nError! Property Character Invalid: -cfg\n" + TryLine},
        {{"-cfg=" + std::string(124, 'c')}, "\nError! Property Out of Range: -cfg\n" + TryLine},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        TArgumentList arguments(row.options);
        EXPECT_EQ(PrescanConfigOption(arguments.Count(), arguments.Values()), rcCommandLineError) << row.options.back();
        EXPECT_EQ(objects.console.Output(), "");
        EXPECT_EQ(objects.console.Error(), row.error) << row.options.back();
    }
}

TEST(PrescanConfigOption, RemembersThePath)
{
    TSettingsObjects objects;
    TArgumentList arguments({"-mode=kcs", "-cfg=" + std::string(123, 'c')});
    EXPECT_EQ(PrescanConfigOption(arguments.Count(), arguments.Values()), rcSuccess);
    EXPECT_STREQ(gConfiguration->ConfigFilePath(), std::string(123, 'c').c_str());
    EXPECT_TRUE(gConfiguration->ConfigFileGiven());
    EXPECT_EQ(objects.console.Output() + objects.console.Error(), "");
}
