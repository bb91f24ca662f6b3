// Message routing by level and mode, the log file, banner, spinner and the
// yes/no question.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/TMessenger.h"
#include "support/CapturedConsole.h"
#include "support/TestFiles.h"

namespace {

struct Routing {
    int mode;
    int level;
    bool toOutput;
    bool toError;
    bool toLog;
};

} // namespace

TEST(Messenger, RoutesEachLevelByMode)
{
    const Routing table[] = {
        {modeNormal, 0, true, false, true},    {modeQuiet, 0, false, false, true},
        {modeNormal, 1, false, true, true},    {modeQuiet, 1, false, true, true},
        {modeNormal, 2, false, false, true},   {modeDebug, 2, true, false, true},
        {modeRevision, 2, false, false, true}, {modeRevisionDebug, 2, true, false, true},
        {modeNormal, 3, true, false, true},    {modeQuiet, 3, false, false, true},
        {modeNormal, 4, true, false, false},   {modeQuiet, 4, false, false, false},
        {modeNormal, 5, true, false, false},   {modeQuiet, 5, false, false, false},
        {modeQuiet, 6, true, false, false},    {modeNormal, 7, false, false, false},
    };
    for (const Routing& row : table) {
        TTemporaryFolder folder;
        TCapturedConsole console;
        {
            TMessenger messenger;
            ASSERT_TRUE(messenger.SetLogFileName(folder.File("run.log").c_str()));
            const char* argv[] = {"tarvikw32"};
            ASSERT_EQ(messenger.OpenLog(1, argv), rcSuccess);
            messenger.SetMode(row.mode);
            const TMessageLevel level = static_cast<TMessageLevel>(row.level);
            EXPECT_EQ(messenger.IsShown(level), row.toOutput || row.toError || row.toLog);
            messenger.Print(level, "text %d\n", 42);
        }
        const std::string where = "mode " + std::to_string(row.mode) + " level " + std::to_string(row.level);
        EXPECT_EQ(console.Output(), row.toOutput ? "text 42\n" : "") << where;
        EXPECT_EQ(console.Error(), row.toError ? "text 42\n" : "") << where;
        EXPECT_EQ(ReadTextFile(folder.File("run.log")), std::string("tarvikw32 \n") + (row.toLog ? "text 42\n" : ""))
            << where;
    }
}

TEST(Messenger, LongMessagesAreNeverCut)
{
    TCapturedConsole console;
    TMessenger messenger;
    const std::string longText(2000, 'x');
    messenger.Print(levelError, "%s|", longText.c_str());
    EXPECT_EQ(console.Error(), longText + "|");
}

TEST(Messenger, ModeTenOrMoreIsIgnored)
{
    TMessenger messenger;
    messenger.SetMode(modeDebug);
    messenger.SetMode(10);
    EXPECT_EQ(messenger.GetMode(), modeDebug);
    messenger.SetMode(modeRevisionDebug);
    EXPECT_TRUE(messenger.IsRevisionMode());
}

TEST(Messenger, LogStartsWithMaskedCommandLine)
{
    TTemporaryFolder folder;
    TCapturedConsole console;
    {
        TMessenger messenger;
        ASSERT_TRUE(messenger.SetLogFileName(folder.File("a.log").c_str()));
        const char* argv[] = {"tarvikw32", "-n", "-P=secret", "-uri=ftp://bob:hunter2@host:21/fw.bin",
                              "-uri=ftp://bob@host/fw.bin"};
        ASSERT_EQ(messenger.OpenLog(5, argv), rcSuccess);
    }
    EXPECT_EQ(ReadTextFile(folder.File("a.log")),
              "tarvikw32 -n -P=******** -uri=ftp://bob:********@host:21/fw.bin -uri=ftp://bob@host/fw.bin \n");
}

TEST(Messenger, LogThatCannotBeCreatedIsReportedOnce)
{
    TCapturedConsole console;
    TMessenger messenger;
    ASSERT_TRUE(messenger.SetLogFileName("/nonexistent-folder/x.log"));
    const char* argv[] = {"tarvikw32"};
    EXPECT_EQ(messenger.OpenLog(1, argv), rcErrorInFile);
    EXPECT_EQ(console.Error(),
              " Cannot create /nonexistent-folder/x.log \n   System reason: No such file or directory\n");
    EXPECT_FALSE(messenger.IsLogOpen());
}

// Why it could not be created stands under the error line in every mode,
// quiet and debug alike; it is not kept as the run's failure reason, since
// the run goes on without the log.
TEST(Messenger, LogThatCannotBeCreatedTellsWhyUnderItsErrorLine)
{
    for (const int mode : {modeQuiet, modeDebug}) {
        TCapturedConsole console;
        TMessenger messenger;
        messenger.SetMode(mode);
        ASSERT_TRUE(messenger.SetLogFileName("/nonexistent-folder/x.log"));
        const char* argv[] = {"tarvikw32"};
        EXPECT_EQ(messenger.OpenLog(1, argv), rcErrorInFile);
        EXPECT_EQ(console.Error(),
                  " Cannot create /nonexistent-folder/x.log \n   System reason: No such file or directory\n")
            << mode;
        EXPECT_EQ(console.Output(), "") << mode;
        EXPECT_EQ(messenger.FailureReason(), "") << mode;
    }
}

// A log that is the image or the configuration file, by any name, is
// refused as one that cannot be created, and the file keeps its bytes.
TEST(Messenger, LogNeverOverwritesAnInputOfTheRun)
{
    TTemporaryFolder folder;
    const std::string image = folder.File("x.bin");
    WriteTextFile(image, "image bytes");
    const std::string sameImage = folder.Path() + "/./x.bin";
    TCapturedConsole console;
    TMessenger messenger;
    ASSERT_TRUE(messenger.SetLogFileName(sameImage.c_str()));
    const char* argv[] = {"tarvikw32"};
    EXPECT_EQ(messenger.OpenLog(1, argv, {folder.File("tarvik.cfg"), image}), rcErrorInFile);
    // Windows gives the refusal the system's "access denied" as its reason.
    const std::string refused = " Cannot create " + sameImage + " \n";
    const std::string error = console.Error();
    EXPECT_EQ(error.rfind(refused, 0), 0u) << error;
    const std::string rest = error.substr(std::min(error.size(), refused.size()));
    EXPECT_TRUE(rest.empty() || rest == "   System reason: Permission denied\n") << error;
    EXPECT_FALSE(messenger.IsLogOpen());
    EXPECT_EQ(ReadTextFile(image), "image bytes");
}

TEST(Messenger, RefusesOverlongLogFileName)
{
    TMessenger messenger;
    EXPECT_TRUE(messenger.SetLogFileName(std::string(255, 'a').c_str()));
    EXPECT_FALSE(messenger.SetLogFileName(std::string(256, 'b').c_str()));
    EXPECT_EQ(std::string(messenger.GetLogFileName()), std::string(255, 'a'));
    EXPECT_FALSE(messenger.SetLogFileName(nullptr));
}

TEST(Banner, PrintsOnceWithCenteredTitle)
{
    TCapturedConsole console;
    TMessenger messenger;
    messenger.ShowBanner();
    messenger.ShowVersion();
    messenger.ShowBanner();
    const std::string rule(78, '-');
    EXPECT_EQ(console.Output(),
              "\n" + rule + "\n" + std::string(23, ' ') + "Velmora Firmware Update Utility\n" + rule + "\n");
}

TEST(Banner, VersionTextFollowsBanner)
{
    TCapturedConsole console;
    TMessenger messenger;
    messenger.ShowVersion();
    const std::string rule(78, '-');
    EXPECT_EQ(console.Output(), "\n" + rule + "\n" + std::string(23, ' ') + "Velmora Firmware Update Utility\n" + rule +
                                    "\nVersion:  1.8.11\n");
}

TEST(Spinner, DrawsStepsAndClears)
{
    TCapturedConsole console;
    TMessenger messenger;
    messenger.ShowSpinner(5, "Wait");
    messenger.ShowSpinner(8, "Wait");
    messenger.ShowSpinner(0, "Wait");
    EXPECT_EQ(console.Output(), std::string("\r Wait \\") + "\r Wait -" + ClearLineText);
    EXPECT_EQ(std::string(ClearLineText).size(), 76u);
}

TEST(AskYesNo, AcceptsSingleLettersAndRepeatsOtherwise)
{
    struct Case {
        const char* input;
        int answer;
        int questionsAsked;
    };
    const Case cases[] = {
        {"y\n", 0, 1}, {"Y\n", 0, 1},   {"n\n", 1, 1},   {"yes\ny\n", 0, 2},  {"\nmaybe\nN\n", 1, 3},
        {"", 1, 1},    {"yes\n", 1, 2}, {"y\r\n", 0, 1}, {"\r\nn\r\n", 1, 2}, {"yy", 1, 2},
    };
    for (const Case& c : cases) {
        TCapturedConsole console(c.input);
        TMessenger messenger;
        EXPECT_EQ(messenger.AskYesNo(levelNormal, "Q?"), c.answer) << c.input;
        std::string expected;
        for (int i = 0; i < c.questionsAsked; ++i) expected += "Q?";
        EXPECT_EQ(console.Output(), expected) << c.input;
    }
}

TEST(AskYesNo, QuietAndRevisionModesAnswerNoWithoutAsking)
{
    for (int mode : {modeQuiet, modeRevision, modeRevisionDebug}) {
        TCapturedConsole console("y\n");
        TMessenger messenger;
        messenger.SetMode(mode);
        EXPECT_EQ(messenger.AskYesNo(levelNormal, "Q?"), 1);
        EXPECT_EQ(console.Output(), "");
    }
}
