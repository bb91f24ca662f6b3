// The result record of a run: written by every way out of the main flow
// when TARVIK_RESULT_FILE is set, never otherwise; its keys, its values from
// the process-wide objects, and no credentials in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/OutsideText.h"
#include "frame/MainFlow.h"
#include "frame/ResultRecord.h"
#include "image/TFirmwareImage.h"
#include "settings/TConfiguration.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"
#include "support/TestFiles.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

namespace {

void SetResultFileVariable(const std::string& value)
{
#ifdef _WIN32
    _putenv_s("TARVIK_RESULT_FILE", value.c_str());
#else
    if (value.empty()) unsetenv("TARVIK_RESULT_FILE");
    else setenv("TARVIK_RESULT_FILE", value.c_str(), 1);
#endif
}

// Sets the variable for the life of the object.
class TResultFileVariable {
public:
    explicit TResultFileVariable(const std::string& path) { SetResultFileVariable(path); }
    ~TResultFileVariable() { SetResultFileVariable(""); }
};

struct TRunOutcome {
    TResult result = 0xFFFFFFFFu;
    std::string error;
    std::string log;
};

// Runs the main flow in a fresh folder (no configuration file unless given,
// no transport library) with the words after the program name.
TRunOutcome RunInFolder(const TTemporaryFolder& folder, std::vector<std::string> words, const char* config = nullptr)
{
    TRunOutcome outcome;
    if (config) WriteTextFile(folder.File("tarvik.cfg"), config);
    std::error_code failure;
    const std::filesystem::path previous = std::filesystem::current_path(failure);
    std::filesystem::current_path(folder.Path(), failure);
    if (failure) return outcome;
    words.insert(words.begin(), "tarvikw32");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    {
        TCapturedConsole console;
        outcome.result = RunMainFlow(static_cast<int>(argv.size()), argv.data());
        outcome.error = console.Error();
    }
    if (FileExists(folder.File("run.log"))) outcome.log = ReadTextFile(folder.File("run.log"));
    std::filesystem::current_path(previous, failure);
    return outcome;
}

} // namespace

// One run per way out of the flow before an update: each leaves a record
// with its whole result, its report text and the reason shown before it.
TEST(ResultRecord, EveryEarlyWayOutWritesItsResult)
{
    struct TCase {
        const char* name;
        std::vector<std::string> words;
        const char* config;
        TResult result;
        const char* expected; // parts of the record
        const char* alsoExpected;
    };
    const TCase cases[] = {
        {"bad option",
         {"-nosuchoption"},
         nullptr,
         rcCommandLineError,
         "\"result\": 9, \"base\": 9, \"flags\": 0, \"text\": \"\", \"reason\": \"\", ",
         "\"flashed\": false}\n"},
        {"help", {"-h"}, nullptr, rcHelpShown, "\"result\": 8,", "\"reason\": \"\", "},
        {"library that cannot load",
         {"-mode=remote", "-uri=tftp://127.0.0.1/fw.bin"},
         nullptr,
         rcLoadLibraryFailed,
         "\"result\": 13, \"base\": 13, \"flags\": 0, \"text\": \"Failed to Load Library\", "
         "\"reason\": \"Library not loaded: ",
         "\", \"type\": \"remote\", \"interface\": \"KCS\", \"address\": null, \"version_before\": null, "
         "\"version_after\": null, \"image_version\": null, \"started\": \""},
        {"refused configuration value",
         {"-mode=kcs"},
         "ImageType = 300\n",
         rcConfigFileError,
         "\"text\": \"Error in configuration file\", \"reason\": \"\", ",
         "\"flashed\": false}\n"},
    };
    for (const TCase& test : cases) {
        TTemporaryFolder folder;
        const std::string record = folder.File("record.json");
        TResultFileVariable variable(record);
        const TRunOutcome outcome = RunInFolder(folder, test.words, test.config);
        EXPECT_EQ(outcome.result, test.result) << test.name;
        ASSERT_TRUE(FileExists(record)) << test.name;
        const std::string text = ReadTextFile(record);
        EXPECT_NE(text.find(test.expected), std::string::npos) << test.name << "\n" << text;
        EXPECT_NE(text.find(test.alsoExpected), std::string::npos) << test.name << "\n" << text;
        EXPECT_NE(text.find("\"flashed\": false}\n"), std::string::npos) << test.name << "\n" << text;
        // Nothing flashed, and that is known.
        EXPECT_NE(text.find("\"flash_certain\": true, \"flashed\""), std::string::npos) << test.name << "\n" << text;
#ifndef _WIN32
        const auto permissions = std::filesystem::status(record).permissions();
        EXPECT_EQ(permissions, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write) << test.name;
#endif
        // Nothing but the record is left in the folder: no temporary file.
        size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != "record.json" && name != "tarvik.cfg") ADD_FAILURE() << test.name << ": left " << name;
            ++entries;
        }
        EXPECT_GE(entries, 1u);
    }
}

TEST(ResultRecord, WithoutTheVariableNothingIsWritten)
{
    TTemporaryFolder folder;
    SetResultFileVariable("");
    const TRunOutcome outcome = RunInFolder(folder, {"-nosuchoption"});
    EXPECT_EQ(outcome.result, rcCommandLineError);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ADD_FAILURE() << "left " << entry.path().filename().string();
}

// A record that cannot be written is named in a detail line; the run's
// result and its report stay as they were.
TEST(ResultRecord, UnwritablePathGivesADetailLineAndChangesNothingElse)
{
    TTemporaryFolder folder;
    const std::string record = folder.File("no-such-folder/record.json");
    TResultFileVariable variable(record);
    const TRunOutcome outcome = RunInFolder(folder, {"-mode=remote", "-uri=tftp://127.0.0.1/fw.bin", "-l=run.log"});
    EXPECT_EQ(outcome.result, rcLoadLibraryFailed);
    EXPECT_EQ(outcome.error.find("result record"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("   Failed to Load Library\n"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.log.find("\n   Cannot write the result record " + EscapeOutsideText(record) + "\n"),
              std::string::npos)
        << outcome.log;
    EXPECT_FALSE(FileExists(record));
}

// A record already there is replaced whole.
TEST(ResultRecord, ReplacesAnEarlierRecord)
{
    TTemporaryFolder folder;
    const std::string record = folder.File("record.json");
    WriteTextFile(record, std::string(4096, '#'));
    TResultFileVariable variable(record);
    EXPECT_EQ(RunInFolder(folder, {"-h"}).result, rcHelpShown);
    const std::string text = ReadTextFile(record);
    EXPECT_EQ(text.find('#'), std::string::npos) << text;
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

// The record of an RMCP+ run after an update: the address but never the
// user or password, both versions, the image's version, the flags of the
// result and the report's lines.
TEST(ResultRecord, DescribesTheRunFromTheProcessObjects)
{
    TProcessObjects objects;
    ASSERT_TRUE(objects.ok);
    StartResultRecord();
    gConfiguration->SetInterfaceKind(2);
    ASSERT_EQ(gConfiguration->SetBMCIP("127.0.0.5"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCUserName("operator7"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCPassword("pw-\"quoted\""), rcSuccess);
    gConfiguration->SetUpdateType(UpdateRemote);
    TDeviceRecord* device = gTargetDevices->GetDevice(0);
    device->state = DeviceFound;
    device->fwMajor = 1;
    device->fwMinor = 2;
    device->fwRevisionHigh = 1; // revision 256 + 3
    device->fwRevisionLow = 3;

    std::string text = ResultRecordText(CombineResultCodes(rcCopyImageFailed, rcRetryLimitFlag));
    EXPECT_EQ(text.find("operator7"), std::string::npos) << text;
    EXPECT_EQ(text.find("pw-"), std::string::npos) << text;
    EXPECT_NE(text.find("{\"result\": 280, \"base\": 24, \"flags\": 256, "
                        "\"text\": \"Failed to Copy Firmware Image File\\u000ARetry Limit Reached\", \"reason\": \"\", "
                        "\"type\": \"remote\", \"interface\": \"RMCP+\", \"address\": \"127.0.0.5\", "
                        "\"version_before\": \"1.2.259\", \"version_after\": null, \"image_version\": null, "
                        "\"started\": \""),
              std::string::npos)
        << text;

    // Over KCS the address of the settings is no part of the run.
    gConfiguration->SetInterfaceKind(0);
    text = ResultRecordText(rcSuccess);
    EXPECT_NE(
        text.find(
            "\"text\": \"\", \"reason\": \"\", \"type\": \"remote\", \"interface\": \"KCS\", \"address\": null, "),
        std::string::npos)
        << text;
}

namespace {

// What stands at the record's path before the run, made under a folder of
// the test's own; false when this machine does not allow making it.
enum class TPathKind { folder, fifo, deviceNode, symbolicLink };

bool MakeAtPath(TPathKind kind, const std::string& path, [[maybe_unused]] const std::string& linkTarget)
{
    std::error_code failure;
    switch (kind) {
    case TPathKind::folder: return std::filesystem::create_directory(path, failure);
#ifndef _WIN32
    case TPathKind::fifo: return mkfifo(path.c_str(), 0600) == 0;
    // The same kind of node as /dev/null; making one needs CAP_MKNOD.
    case TPathKind::deviceNode: return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    case TPathKind::symbolicLink: std::filesystem::create_symlink(linkTarget, path, failure); return !failure;
#endif
    default: return false;
    }
}

std::filesystem::file_type KindAt(const std::string& path)
{
    std::error_code failure;
    return std::filesystem::symlink_status(path, failure).type();
}

} // namespace

// Only a regular file or nothing may stand where the record goes: a folder,
// a FIFO, a device node or a symbolic link stays as it was (a link's target
// too), the run's result and report are unchanged, and a detail line says why.
TEST(ResultRecord, APathThatIsNotARegularFileIsLeftAsItWas)
{
    const struct {
        const char* name;
        TPathKind kind;
    } cases[] = {
        {"folder", TPathKind::folder},
        {"fifo", TPathKind::fifo},
        {"device node", TPathKind::deviceNode},
        {"symbolic link", TPathKind::symbolicLink},
    };
    for (const auto& row : cases) {
        TTemporaryFolder folder;
        const std::string record = folder.File("record.json");
        const std::string target = folder.File("target.txt");
        WriteTextFile(target, "the link's target");
        if (!MakeAtPath(row.kind, record, target)) {
            std::cout << "[  SKIPPED ] " << row.name << ": cannot be made here\n";
            continue;
        }
        const std::filesystem::file_type before = KindAt(record);
        TResultFileVariable variable(record);
        const TRunOutcome outcome = RunInFolder(folder, {"-mode=remote", "-uri=tftp://127.0.0.1/fw.bin", "-l=run.log"});
        EXPECT_EQ(outcome.result, rcLoadLibraryFailed) << row.name;
        EXPECT_NE(outcome.error.find("   Failed to Load Library\n"), std::string::npos) << row.name << outcome.error;
        EXPECT_NE(outcome.log.find("\n   Cannot write the result record " + EscapeOutsideText(record) +
                                   ": not a regular file\n"),
                  std::string::npos)
            << row.name << outcome.log;
        EXPECT_EQ(KindAt(record), before) << row.name;
        EXPECT_EQ(ReadTextFile(target), "the link's target") << row.name;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("record.json", 0) == 0 && name != "record.json")
                ADD_FAILURE() << row.name << ": left " << name;
        }
    }
}
