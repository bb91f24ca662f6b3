// The main flow as a whole, in-process: what it leaves behind in the
// argument vector and how a run's result becomes the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/OutsideText.h"
#include "frame/MainFlow.h"
#include "platform/DynamicLibrary.h"
#include "platform/ProcessArguments.h"
#include "support/CapturedConsole.h"
#include "support/TestFiles.h"

namespace {

// Runs the main flow from an empty folder: no configuration file and no
// transport library, so a run that gets past the command line ends with 13.
TResult RunInEmptyFolder(std::vector<std::string>& words, std::string& error)
{
    TTemporaryFolder folder;
    std::error_code failure;
    const std::filesystem::path previous = std::filesystem::current_path(failure);
    if (failure) return 0xFFFFFFFFu;
    std::filesystem::current_path(folder.Path(), failure);
    if (failure) return 0xFFFFFFFFu;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    TResult result = 0;
    {
        TCapturedConsole console;
        result = RunMainFlow(static_cast<int>(argv.size()), argv.data());
        error = console.Error();
    }
    std::filesystem::current_path(previous, failure);
    if (failure) return 0xFFFFFFFFu;
    words.assign(argv.begin(), argv.end());
    return result;
}

} // namespace

TEST(MainFlow, PasswordIsWipedFromTheArgumentVector)
{
    std::vector<std::string> words = {"tarvikw32", "-mode=remote", "-uri=tftp://127.0.0.1/fw.bin",
                                      "-n",        "-H=127.0.0.1", "-U=admin",
                                      "-P=secret", "-C=3"};
    std::string error;
    const TResult result = RunInEmptyFolder(words, error);
    EXPECT_EQ(result, rcLoadLibraryFailed);
    EXPECT_EQ(words[6], "-P=******");
    EXPECT_EQ(words[5], "-U=admin");
    EXPECT_EQ(error.find("secret"), std::string::npos);
}

TEST(MainFlow, PasswordIsWipedAlsoAfterACommandLineError)
{
    std::vector<std::string> words = {"tarvikw32", "-P=hunter2", "-nosuchoption"};
    std::string error;
    EXPECT_EQ(RunInEmptyFolder(words, error), rcCommandLineError);
    EXPECT_EQ(words[1], "-P=*******");
}

// Secrets are hidden before the first stage, so a run that stops early (in
// the -cfg pre-pass, on a configuration file error) leaves none readable.
TEST(MainFlow, SecretsAreHiddenBeforeAnEarlyStop)
{
    TTemporaryFolder folder;
    const std::string badConfig = folder.File("bad.cfg");
    WriteTextFile(badConfig, "ImageType = 300\n");
    const struct {
        std::string stop;
        TResult result;
    } table[] = {
        {"-cfg=", rcCommandLineError},
        {"-cfg=" + badConfig, rcConfigFileError},
    };
    for (const auto& row : table) {
        std::vector<std::string> words = {"tarvikw32", row.stop, "-P=hunter2", "-mode=remote",
                                          "-uri=ftp://bob:hunter2@10.0.0.1/fw.bin"};
        std::string error;
        EXPECT_EQ(RunInEmptyFolder(words, error), row.result) << row.stop;
        EXPECT_EQ(words[2], "-P=*******") << row.stop;
        EXPECT_EQ(words[4], "-uri=ftp://bob:*******@10.0.0.1/fw.bin") << row.stop;
        EXPECT_EQ(error.find("hunter2"), std::string::npos) << row.stop;
    }
}

// -l naming the image (or the configuration file) leaves it as it was and
// the run goes on without a log.
TEST(MainFlow, LogNamedAsTheImageLeavesTheImageWhole)
{
    TTemporaryFolder folder;
    const std::string image = folder.File("x.bin");
    const std::string config = folder.File("x.cfg");
    WriteTextFile(image, "image bytes");
    WriteTextFile(config, "IPMICommandRetry = 2\n");
    for (const std::string& target : {image, config}) {
        std::vector<std::string> words = {"tarvikw32", "-r", "-i=" + image, "-cfg=" + config, "-l=" + target};
        std::string error;
        EXPECT_EQ(RunInEmptyFolder(words, error), rcLoadLibraryFailed) << target;
        EXPECT_NE(error.find(" Cannot create " + target + " \n"), std::string::npos) << error;
        EXPECT_EQ(ReadTextFile(image), "image bytes");
        EXPECT_EQ(ReadTextFile(config), "IPMICommandRetry = 2\n");
    }
}

TEST(MainFlow, TransportThatCannotLoadEndsWithItsReport)
{
    std::vector<std::string> words = {"tarvikw32", "-mode=kcs", "-i=fw.bin"};
    std::string error;
    EXPECT_EQ(RunInEmptyFolder(words, error), rcLoadLibraryFailed);
    // Why first, on a line of its own: the path beside the program and the
    // loader's reason; then the report as it always was.
    const std::vector<std::string> paths =
        LibraryPathCandidates("../Bindery/SysDrv/" + PlatformLibraryFileName("sysdrv"));
    ASSERT_FALSE(paths.empty());
    const std::string reasonStart = "   Library not loaded: " + EscapeOutsidePath(paths[0]) + ": ";
    const std::string report = "\n   Failed to Load Library\n";
    EXPECT_EQ(error.rfind(reasonStart, 0), 0u) << error;
    ASSERT_GT(error.size(), reasonStart.size() + report.size()) << error;
    EXPECT_EQ(error.substr(error.size() - report.size()), report) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 2) << error;
}

TEST(ExitStatus, KeepsFailuresVisibleWithinEightBits)
{
    struct Case {
        uint32_t result;
        int status;
    };
    const Case cases[] = {{0, 0}, {13, 13}, {280, 24}, {539, 27}, {256, 1}, {512, 1}, {263, 7}};
#ifdef _WIN32
    // A Windows parent process sees the whole 32-bit result, flags and all.
    for (const Case& c : cases) EXPECT_EQ(PlatformExitCode(c.result), static_cast<int>(c.result)) << c.result;
#else
    for (const Case& c : cases) EXPECT_EQ(PlatformExitCode(c.result), c.status) << c.result;
#endif
}
