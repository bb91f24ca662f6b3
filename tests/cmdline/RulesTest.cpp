// Option combination rules with and without a configuration file, and the
// end-of-run warning about options that the run ignored.
#include <gtest/gtest.h>

#include <string>

#include "cmdline/CommandLine.h"
#include "cmdline/ExpectedTexts.h"
#include "cmdline/SettingsFixture.h"

namespace {

// What the configuration file said, set before the command line is parsed.
struct TFileState {
    bool read;
    int32_t updateType;
    uint32_t interfaceKind;
};

const TFileState NoFile = {false, UpdateUsb, 0};
const TFileState FileUsb = {true, UpdateUsb, 0};
const TFileState FileRemote = {true, UpdateRemote, 0};
const TFileState FileRemoteLan = {true, UpdateRemote, 2};

struct TRuleCase {
    TFileState file;
    std::vector<std::string> options;
    std::string kind; // empty: accepted with the result below
    std::string text;
    TResult accepted = rcSuccess;
};

struct TParsed {
    TResult result;
    std::string error;
};

TParsed Parse(const TFileState& file, const std::vector<std::string>& options)
{
    gConfiguration->SetConfigFileRead(file.read ? 1 : 0);
    gConfiguration->SetUpdateType(file.updateType);
    gConfiguration->SetInterfaceKind(file.interfaceKind);
    TArgumentList arguments(options);
    const TResult result = ParseCommandLine(arguments.Count(), arguments.Values());
    return {result, ""};
}

std::string Describe(const TRuleCase& row)
{
    std::string text = row.file.read ? "file:" : "no file:";
    for (const std::string& option : row.options) text += " " + option;
    return text;
}

} // namespace

TEST(OptionRules, EachRuleSetRefusesWithItsText)
{
    const std::vector<std::string> session = {"-H=10.0.0.1", "-U=admin", "-P=pw"};
    const TRuleCase table[] = {
        {NoFile, {}, "Option Invalid", "needs -mode"},
        {NoFile, {"-f"}, "Option Invalid", "needs -mode"},
        {NoFile, {"-advhelp"}, "", "", rcHelpShown},
        {NoFile, {"-v"}, "", "", rcHelpShown},
        {NoFile, {"-r"}, "", ""},
        {NoFile, {"-mode=remote"}, "Option Invalid", "needs -uri"},
        {NoFile, {"-mode=remote", "-r"}, "", ""},
        {NoFile, {"-mode=remote", "-uri=tftp://h/f", "-n"}, "Option Needs Dependency", "needs -H"},
        {NoFile, {"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1"}, "Option Needs Dependency", "needs -U"},
        {NoFile,
         {"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=a"},
         "Option Needs Dependency",
         "needs -P"},
        {NoFile,
         {"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=a", "-P=p"},
         "Option Needs Dependency",
         "needs -C"},
        {NoFile,
         {"-mode=remote", "-uri=tftp://h/f", "-n=lanplus", "-H=10.0.0.1", "-U=a", "-P=p"},
         "Option Needs Dependency",
         "needs -C"},
        {NoFile, {"-mode=remote", "-uri=tftp://h/f", "-n=LANPLUS", "-H=10.0.0.1", "-U=a", "-P=p"}, "", ""},
        {NoFile, {"-n=lanplus", "-mode=remote", "-uri=tftp://h/f"}, "", ""},
        {NoFile, {"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=a", "-P=p", "-C=3"}, "", ""},
        {NoFile,
         {"-mode=remote", "-uri=tftp://h/f", "-n", "-kcsdriver=msipmi"},
         "Option Conflict",
         "-n and -kcsdriver"},
        {NoFile, {"-mode=kcs", "-n", "-kcsdriver=msipmi"}, "Option Conflict", "-n and -kcsdriver"},
        {FileUsb, {}, "", ""},
        {FileUsb, {"-uri=tftp://h/f"}, "Option Invalid", "-uri"},
        {FileUsb, {"-F"}, "Option Invalid", "-F"},
        {FileUsb, {"-T", "-D=1"}, "Option Invalid", "-D"},
        {FileUsb, {"-R=1", "-I=1"}, "Option Invalid", "-I"},
        {FileUsb, {"-n", "-kcsdriver=msipmi"}, "Option Invalid", "-n"},
        {FileUsb, {"-C=3", "-U=a"}, "Option Invalid", "-U"},
        {FileUsb, {"-r", "-n", "-kcsdriver=msipmi"}, "Option Conflict", "-n and -kcsdriver"},
        {FileUsb, {"-r", "-n", "-H=10.0.0.1"}, "", ""},
        {FileUsb, {"-r", "-P=p"}, "Option Invalid", "-P"},
        {FileUsb, {"-h", "-uri=tftp://h/f"}, "", "", rcHelpShown},
        {FileRemote, {"-f"}, "Option Invalid", "-f or -force"},
        {FileRemote, {"-t=y", "-d"}, "Option Invalid", "-d"},
        {FileRemote, {"-i=x"}, "Option Invalid", "-i or -input"},
        {FileRemote, {"-t=n"}, "Option Invalid", "-t or -test"},
        {FileRemote, {"-H=10.0.0.1"}, "Option Invalid", "-H"},
        {FileRemoteLan, {"-H=10.0.0.1", "-C=1"}, "", ""},
        {FileRemote, {"-n", "-kcsdriver=qeltipmi"}, "Option Conflict", "-n and -kcsdriver"},
        {FileRemote, {"-n", "-C=1"}, "", ""},
    };
    for (const TRuleCase& row : table) {
        TSettingsObjects objects;
        const TParsed parsed = Parse(row.file, row.options);
        if (row.kind.empty()) {
            EXPECT_EQ(parsed.result, row.accepted) << Describe(row);
            EXPECT_EQ(objects.console.Error(), "") << Describe(row);
        } else {
            EXPECT_EQ(parsed.result, rcCommandLineError) << Describe(row);
            EXPECT_EQ(objects.console.Error(), expected::ErrorLines(row.kind, row.text)) << Describe(row);
        }
    }
}

TEST(OptionRules, BareNetworkOptionChoosesRmcpPlus)
{
    const struct {
        TFileState file;
        std::vector<std::string> options;
        uint32_t interfaceKind;
    } table[] = {
        {NoFile, {"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=a", "-P=p", "-C=3"}, 2},
        {NoFile, {"-n=lanplus", "-mode=remote", "-uri=tftp://h/f"}, 2},
        {NoFile, {"-mode=kcs"}, 0},
        {NoFile, {"-mode=kcs", "-kcsdriver=msipmi"}, 6},
        {FileUsb, {"-r", "-n"}, 2},
        {FileRemote, {"-n", "-C=1"}, 2},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        EXPECT_EQ(Parse(row.file, row.options).result, rcSuccess) << row.options[0];
        EXPECT_EQ(gConfiguration->InterfaceKind(), row.interfaceKind) << row.options[0];
    }
}

TEST(ApplyOptions, PolicyModeAndFlags)
{
    const struct {
        std::vector<std::string> options;
        int32_t policy;
        int mode;
        uint8_t clear;
        uint8_t verify;
    } table[] = {
        {{"-mode=kcs"}, PolicyNormal, modeNormal, 0, 1},
        {{"-mode=kcs", "-q"}, PolicyQuiet, modeQuiet, 0, 1},
        {{"-mode=kcs", "-q", "-f"}, PolicyForce, modeQuiet, 0, 1},
        {{"-mode=kcs", "-d", "-f"}, PolicyForce, modeNormal, 0, 1},
        {{"-mode=kcs", "-c", "-t=no"}, PolicyNormal, modeNormal, 1, 0},
        {{"-r"}, PolicyNormal, modeRevision, 0, 0},
        {{"-r", "-t=y"}, PolicyNormal, modeRevision, 0, 1},
        {{"-v", "-i=x"}, PolicyNormal, modeNormal, 0, 0},
        {{"-h", "-q", "-c", "-d"}, PolicyNormal, modeNormal, 0, 1},
        {{"-h", "-f", "-d"}, PolicyForce, modeNormal, 0, 1},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        (void)Parse(NoFile, row.options);
        EXPECT_EQ(gTargetDevices->GetUpdatePolicy(), row.policy) << row.options.back();
        EXPECT_EQ(gMessenger->GetMode(), row.mode) << row.options.back();
        EXPECT_EQ(gFirmwareUpdater->GetClearPrivateStorage(), row.clear) << row.options.back();
        EXPECT_EQ(gFirmwareImage->GetVerifyImage(), row.verify) << row.options.back();
    }
}

TEST(ApplyOptions, RemoteSlotsSwitchedByOptions)
{
    const struct {
        std::vector<std::string> options;
        uint16_t continuous;
        uint16_t reboot;
    } table[] = {
        {{"-mode=remote", "-uri=ftp://h/f", "-T"}, 1, 0},
        {{"-mode=remote", "-uri=tftp://h/f", "-T"}, 0, 0},
        {{"-mode=remote", "-uri=tftp://h/f", "-F"}, 0, 1},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        gConfiguration->SetServerContinuousTransfer(0);
        ASSERT_EQ(Parse(NoFile, row.options).result, rcSuccess);
        EXPECT_EQ(gConfiguration->KeySlot(keyServerContinuousTransfer), row.continuous) << row.options[1];
        EXPECT_EQ(gConfiguration->KeySlot(keyForceToRebootBMC), row.reboot) << row.options[1];
    }
}

TEST(ApplyOptions, DefaultImageNameWhenNoneGiven)
{
    TSettingsObjects objects;
    ASSERT_EQ(Parse(NoFile, {"-mode=usb"}).result, rcSuccess);
    EXPECT_EQ(ImageFileName(), "zarn_fw.bin");
}

TEST(ReportIgnoredOptions, ListsTheUnusedOptionsWithExactSpacing)
{
    const struct {
        TFileState file;
        std::vector<std::string> options;
        std::string warning;
    } table[] = {
        {NoFile, {"-mode=usb", "-H=10.0.0.1"}, "\n   Incorrect option combination.  [-H] is ignored.\n"},
        {NoFile, {"-h", "-f", "-c"}, "\n   Incorrect option combination.  [-f/-force] [-c/-clear] are ignored.\n"},
        {NoFile, {"-mode=kcs"}, ""},
        {NoFile, {"-mode=kcs", "-f", "-d"}, "\n   Incorrect option combination.  [-d] is ignored.\n"},
        {NoFile,
         {"-mode=kcs", "-D=1", "-R=2", "-I=3", "-T", "-C=1", "-U=u", "-P=p", "-uri=tftp://h/f"},
         "\n   Incorrect option combination.  [-uri] [-U] [-P] [-C] [-T] [-R] [-I] [-D] are ignored.\n"},
        {NoFile,
         {"-mode=remote", "-uri=tftp://h/f", "-T", "-i=x", "-f", "-d", "-t=y"},
         "\n   Incorrect option combination.  [-T] [-i/-input] [-f/-force] [-d] [-t/-test] are ignored.\n"},
        {NoFile, {"-mode=remote", "-uri=ftp://h/f", "-T"}, ""},
        {NoFile, {"-mode=remote", "-uri=ftp://h/f", "-U=u"}, "\n   Incorrect option combination.  [-U] is ignored.\n"},
        {NoFile,
         {"-r", "-n", "-H=10.0.0.1", "-U=u", "-P=p", "-C=1", "-i=x", "-c", "-q"},
         "   Incorrect option combination.  [-c/-clear] [-q/-quiet] are ignored.\n"},
        {NoFile, {"-r", "-F", "-H=10.0.0.1"}, "   Incorrect option combination.  [-F] [-H] are ignored.\n"},
        {NoFile,
         {"-v", "-n", "-t=y", "-D=1"},
         "\n   Incorrect option combination.  [-t/-test] [-n] [-D] are ignored.\n"},
    };
    for (const auto& row : table) {
        TSettingsObjects objects;
        const TResult result = Parse(row.file, row.options).result;
        ASSERT_TRUE(result == rcSuccess || result == rcHelpShown) << row.options.back();
        objects.console.Clear();
        ReportIgnoredOptions();
        EXPECT_EQ(objects.console.Output(), row.warning) << row.options.back();
        EXPECT_EQ(objects.console.Error(), "");
    }
}
