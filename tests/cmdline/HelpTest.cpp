// Help, usage and version texts, compared whole.
#include <gtest/gtest.h>

#include <string>

#include "cmdline/CommandLine.h"
#include "cmdline/ExpectedTexts.h"
#include "cmdline/HelpText.h"
#include "cmdline/SettingsFixture.h"
#include "support/TestFiles.h"

namespace {

struct THelpRun {
    TResult result;
    std::string output;
    std::string error;
};

THelpRun RunParse(const std::vector<std::string>& options, bool quiet = false)
{
    TSettingsObjects objects;
    if (quiet) gMessenger->SetMode(modeQuiet);
    TArgumentList arguments(options);
    const TResult result = ParseCommandLine(arguments.Count(), arguments.Values());
    return {result, objects.console.Output(), objects.console.Error()};
}

} // namespace

TEST(HelpText, TableHoldsFiftyOneNormalRowsAndOneAdvanced)
{
    int normal = 0;
    int advanced = 0;
    int rows = 0;
    for (const THelpRow* row = HelpTable; row->Text[0] != '\0'; ++row, ++rows) {
        normal += row->Kind == helpNormal;
        advanced += row->Kind == helpAdvanced;
    }
    EXPECT_EQ(rows, 52);
    EXPECT_EQ(normal, 51);
    EXPECT_EQ(advanced, 1);
    EXPECT_EQ(HelpTable[1].Kind, static_cast<uint32_t>(helpAdvanced));
}

TEST(HelpText, WholeOutputOfEachHelpRequest)
{
    using expected::Banner;
    using expected::VersionText;
    const std::string& normal = expected::NormalHelp;
    const std::string& advanced = expected::AdvancedHelp;
    const struct {
        std::vector<std::string> options;
        TResult result;
        std::string output;
    } table[] = {
        {{"-h"}, rcHelpShown, Banner + normal},
        {{"-help"}, rcHelpShown, Banner + normal},
        {{"-advhelp"}, rcHelpShown, Banner + advanced},
        {{"-advhelp", "-h"}, rcHelpShown, Banner + advanced},
        {{"-v", "-h"}, rcHelpShown, VersionText + normal},
        {{"-h", "-r"}, rcSuccess, Banner + normal},
        {{"-v"}, rcHelpShown, VersionText},
        {{"-version"}, rcHelpShown, VersionText},
        {{"-v", "-i=x.bin"}, rcSuccess, VersionText},
        {{"-v", "-q"}, rcSuccess, ""},
        {{"-mode=kcs"}, rcSuccess, Banner},
        {{"-r"}, rcSuccess, Banner},
    };
    for (const auto& row : table) {
        const THelpRun run = RunParse(row.options);
        EXPECT_EQ(run.result, row.result) << row.options[0];
        EXPECT_EQ(run.output, row.output) << row.options[0];
        EXPECT_EQ(run.error, "") << row.options[0];
    }
}

TEST(HelpText, QuietModeHidesHelpButTheLogKeepsIt)
{
    TTemporaryFolder folder;
    const std::string log = folder.File("help.log");
    const THelpRun run = RunParse({"-h", "-l=" + log}, true);
    EXPECT_EQ(run.result, rcHelpShown);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadTextFile(log), "tarvikw32 -h -l=" + log + " \n" + expected::VersionText + expected::NormalHelp);
}

TEST(HelpText, OptionErrorNames)
{
    const struct {
        uint32_t kind;
        const char* name;
    } table[] = {
        {0, "Option Valid"},
        {1, "Option Invalid"},
        {2, "Unknown Option Error"},
        {3, "Option Duplicate"},
        {4, "Option Conflict"},
        {5, "Option Needs Dependency"},
        {6, "Option Insufficient"},
        {7, "Unknown Option Error"},
        {8, "Property Character Invalid"},
        {9, "Property Invalid Format"},
        {10, "Property Value Invalid"},
        {11, "Property Out of Range"},
        {12, "Property Unallowable"},
        {13, "Property Value Required"},
        {15, "Update Mode Argument Invalid"},
        {16, "Update Mode Unknown"},
        {17, "Unknown Option Error"},
    };
    for (const auto& row : table) EXPECT_STREQ(OptionErrorName(row.kind), row.name) << row.kind;
}
