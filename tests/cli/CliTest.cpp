// Runs the real program as a user would: arguments, a configuration file in
// the working folder, and what arrives on standard output, standard error,
// in the exit code and in the log file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cmdline/ExpectedDump.h"
#include "cmdline/ExpectedTexts.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

namespace {

using expected::Banner;
using expected::ErrorLines;
using expected::VersionText;

const std::string DefaultNotice = "\n   Cannot find the default config file, tarvik.cfg.\n";
// The final report of results 8 and 9, whose messages are empty.
const std::string EmptyReport = "   \n";
// A run that got past the command line ends with whatever the transport and
// the BMC search give on this machine; the settings part only decides that
// it went on.
const int WentOn = -2;

struct TCliCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* configText; // written as tarvik.cfg in the working folder; null for none
    int exitCode;           // or WentOn
    std::string output;     // whole standard output, or its start when outputIsStart
    bool outputIsStart;
    const char* error; // whole standard error; null when the run went on
};

TProcessResult RunProgram(const TTemporaryFolder& folder, const std::vector<std::string>& arguments,
                          const char* configText)
{
    if (configText) WriteTextFile(folder.File("tarvik.cfg"), configText);
    TProcessRequest request;
    request.program = ProgramPath();
    request.arguments = arguments;
    request.workingDirectory = folder.Path();
    request.timeoutSeconds = 50;
    return RunProcess(request);
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n') + 1);
}

class CliRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FileExists(ProgramPath())) << "build the program first: " << ProgramPath(); }
};

} // namespace

TEST_F(CliRun, HelpVersionErrorsAndConfigurationFiles)
{
    const std::string duplicateError = "\n   Option Duplicate\n" + EmptyReport;
    const TCliCase table[] = {
        {"help", {"-h"}, nullptr, 8, DefaultNotice + Banner + expected::NormalHelp, false, EmptyReport.c_str()},
        {"advanced help",
         {"-advhelp"},
         nullptr,
         8,
         DefaultNotice + Banner + expected::AdvancedHelp,
         false,
         EmptyReport.c_str()},
        {"version alone", {"-v"}, nullptr, 8, DefaultNotice + VersionText, false, EmptyReport.c_str()},
        {"version goes on with an image",
         {"-v", "-i=x.bin"},
         nullptr,
         WentOn,
         DefaultNotice + VersionText,
         true,
         nullptr},
        {"duplicate option", {"-f", "-force"}, nullptr, 9, DefaultNotice + Banner, false, duplicateError.c_str()},
        {"ignored options after help",
         {"-h", "-f", "-c"},
         nullptr,
         8,
         DefaultNotice + Banner + expected::NormalHelp +
             "\n   Incorrect option combination.  [-f/-force] [-c/-clear] are ignored.\n",
         false,
         EmptyReport.c_str()},
        {"configuration file quiet help", {"-h"}, "QuietMode = yes\n", 8, "", false, EmptyReport.c_str()},
        // Options a run ignored are only listed when no configuration file was read.
        {"no ignored-option warning after a configuration file",
         {"-h", "-f", "-c"},
         "# nothing\n",
         8,
         Banner + expected::NormalHelp,
         false,
         EmptyReport.c_str()},
        {"configuration file with only comments", {"-v"}, "# nothing\n", 8, VersionText, false, EmptyReport.c_str()},
        {"configuration file refused before the command line",
         {"-x"},
         "IPMICommandRetry = 3\nImageType = 300\n",
         5,
         "",
         false,
         "\n   Invalid image type 300 specified in tarvik.cfg\n   Error in configuration file\n"},
        {"given configuration file missing",
         {"-cfg=other.cfg", "-h"},
         nullptr,
         8,
         Banner + expected::NormalHelp,
         false,
         "\n   Cannot find the specified config file, other.cfg.\n   \n"},
        {"config format warning",
         {"-v"},
         "QuietMode=yes\n",
         8,
         "\n   Warning: Config format error: QuietMode=yes (hint: PhaseOneWaitingTime = 30)" + VersionText,
         false,
         EmptyReport.c_str()},
    };
    for (const TCliCase& row : table) {
        TTemporaryFolder folder;
        const TProcessResult result = RunProgram(folder, row.arguments, row.configText);
        ASSERT_FALSE(result.timedOut) << row.name;
        EXPECT_EQ(result.bareLineFeeds, 0u) << row.name << ": console streams in text mode";
        if (row.exitCode == WentOn) {
            EXPECT_NE(result.exitCode, 8) << row.name;
            EXPECT_NE(result.exitCode, 9) << row.name;
            EXPECT_NE(result.exitCode, 5) << row.name;
        } else {
            EXPECT_EQ(result.exitCode, row.exitCode) << row.name;
        }
        if (row.outputIsStart) {
            EXPECT_EQ(result.output.substr(0, row.output.size()), row.output) << row.name;
        } else {
            EXPECT_EQ(result.output, row.output) << row.name;
        }
        if (row.error) {
            EXPECT_EQ(result.error, row.error) << row.name;
        }
    }
}

TEST_F(CliRun, OptionErrorsEndWithNineAndNoWarning)
{
    const struct {
        std::vector<std::string> arguments;
        const char* configText;
        std::string output;
        std::string error;
    } table[] = {
        {{}, nullptr, DefaultNotice + Banner, ErrorLines("Option Invalid", "needs -mode")},
        {{"-x"}, nullptr, DefaultNotice + Banner, ErrorLines("Option Invalid", "-x")},
        {{"-mode=usb", "-H=10.0.0.1", "-x"}, nullptr, DefaultNotice + Banner, ErrorLines("Option Invalid", "-x")},
        {{"-mode=ftp"}, nullptr, DefaultNotice + Banner, ErrorLines("Update Mode Unknown", "-mode")},
        {{"-mode=remote", "-uri=ftp://bob:hunter2@host:0/f"},
         nullptr,
         DefaultNotice + Banner,
         ErrorLines("Property Invalid Format", "-uri")},
        {{"-mode=remote", "-uri=tftp://h/f", "-n", "-H=10.0.0.1", "-U=a", "-P=p"},
         nullptr,
         DefaultNotice + Banner,
         ErrorLines("Option Needs Dependency", "needs -C")},
        {{"-C=25"}, nullptr, DefaultNotice + Banner, ErrorLines("Property Out of Range", "-C")},
        {{"-cfg"}, nullptr, "", ErrorLines("Property Value Required", "-cfg")},
        {{"-cfg=a.cfg", "-cfg=b.cfg"}, nullptr, "", ErrorLines("Option Duplicate", "-cfg")},
        {{"-uri=tftp://h/f"}, "FirmwareUpdateType = usb\n", Banner, ErrorLines("Option Invalid", "-uri")},
        {{"-x"}, "QuietMode = yes\n", "", ErrorLines("Option Invalid", "-x")},
    };
    for (const auto& row : table) {
        TTemporaryFolder folder;
        const TProcessResult result = RunProgram(folder, row.arguments, row.configText);
        const std::string label = row.arguments.empty() ? "(none)" : row.arguments.back();
        EXPECT_EQ(result.exitCode, 9) << label;
        EXPECT_EQ(result.output, row.output) << label;
        EXPECT_EQ(result.error, row.error + EmptyReport) << label;
    }
}

// Both streams on one console: every message appears at once, so the
// banner on standard output stays before the errors on standard error.
TEST_F(CliRun, BothStreamsKeepThePrintOrder)
{
    TTemporaryFolder folder;
    TProcessRequest request;
    request.program = ProgramPath();
    request.arguments = {"-f", "-force"};
    request.workingDirectory = folder.Path();
    request.mergeStreams = true;
    request.timeoutSeconds = 50;
    const TProcessResult result = RunProcess(request);
    EXPECT_EQ(result.exitCode, 9);
    EXPECT_EQ(result.output, DefaultNotice + Banner + "\n   Option Duplicate\n" + EmptyReport);
    EXPECT_EQ(result.bareLineFeeds, 0u);
}

TEST_F(CliRun, DebugMessagesShowTheSettingsDump)
{
    TTemporaryFolder folder;
    const TProcessResult result = RunProgram(folder, {"-h", "-debugmsg", "-U=admin", "-P=secret"}, nullptr);
    EXPECT_EQ(result.exitCode, 8);
    const std::string dump = expected::Dump({{"ShowDebugMessage", "yes"},
                                             {"TestFwImageFileHeader", "yes"},
                                             {"LocalFirmwareImageFilePath", "zarn_fw.bin"},
                                             {"BMCUserName", "admin"},
                                             {"BMCPassword", "********"}});
    EXPECT_EQ(result.output, DefaultNotice + Banner + expected::NormalHelp + dump +
                                 "\n   Incorrect option combination.  [-U] [-P] are ignored.\n");
    EXPECT_EQ(result.output.find("secret"), std::string::npos);
}

TEST_F(CliRun, LogStartsWithTheMaskedCommandLine)
{
    TTemporaryFolder folder;
    const std::vector<std::string> arguments = {"-h", "-l=run.log", "-P=secret", "-uri=ftp://bob:hunter2@host/fw.bin"};
    const TProcessResult result = RunProgram(folder, arguments, nullptr);
    EXPECT_EQ(result.exitCode, 8);
    const std::string warning = "\n   Incorrect option combination.  [-uri] [-P] are ignored.\n";
    EXPECT_EQ(result.output, DefaultNotice + VersionText + expected::NormalHelp + warning);
    EXPECT_EQ(result.error, EmptyReport);
    size_t bareLineFeeds = 0;
    const std::string log = ReadProgramTextFile(folder.File("run.log"), &bareLineFeeds);
    EXPECT_EQ(bareLineFeeds, 0u) << "the log is a text-mode file";
    const std::string dump = expected::Dump({{"LogFile", "run.log"},
                                             {"LocalFirmwareImageFilePath", "zarn_fw.bin"},
                                             {"RemoteFirmwareImageFilePath", "ftp://bob:********@host/fw.bin"},
                                             {"BMCPassword", "********"}});
    EXPECT_EQ(log, ProgramPathAsSeen(ProgramPath()) +
                       " -h -l=run.log -P=******** -uri=ftp://bob:********@host/fw.bin \n" + VersionText +
                       expected::NormalHelp + dump + warning + EmptyReport);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("hunter2"), std::string::npos);
}

TEST_F(CliRun, QuietRunsKeepOnlyErrorsOnTheConsoleAndNoProgressInTheLog)
{
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* configText;
        std::string output;
    } table[] = {
        // The notice about the missing file comes before -q takes effect.
        {"quiet option", {"-q", "-mode=kcs", "-i=x.bin", "-l=run.log", "-P=secret"}, nullptr, DefaultNotice},
        // With a file the rules refuse -P outside a remote update.
        {"quiet key", {"-mode=kcs", "-i=x.bin", "-l=run.log"}, "QuietMode = yes\n", ""},
    };
    for (const auto& row : table) {
        TTemporaryFolder folder;
        const TProcessResult result = RunProgram(folder, row.arguments, row.configText);
        ASSERT_FALSE(result.timedOut) << row.name;
        EXPECT_NE(result.exitCode, 9) << row.name;
        EXPECT_NE(result.exitCode, 8) << row.name;
        EXPECT_NE(result.exitCode, 0) << row.name << ": no BMC answers in this test";
        EXPECT_EQ(result.output, row.output) << row.name;
        EXPECT_FALSE(result.error.empty()) << row.name << ": the final report is an error line";
        size_t bareLineFeeds = 0;
        const std::string log = ReadProgramTextFile(folder.File("run.log"), &bareLineFeeds);
        EXPECT_EQ(bareLineFeeds, 0u) << row.name << ": the log is a text-mode file";
        std::string expectedFirst = ProgramPathAsSeen(ProgramPath());
        for (const std::string& argument : row.arguments) {
            expectedFirst += " " + (argument == "-P=secret" ? std::string("-P=********") : argument);
        }
        EXPECT_EQ(FirstLine(log), expectedFirst + " \n") << row.name;
        EXPECT_NE(log.find(VersionText), std::string::npos) << row.name;
        EXPECT_EQ(log.find('\r'), std::string::npos) << row.name << ": progress lines stay off the log";
        const size_t lastLine = result.error.rfind('\n', result.error.size() - 2);
        const std::string report = result.error.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        EXPECT_NE(log.find(report), std::string::npos) << row.name << ": the final report is logged too";
    }
}
