// What an operator sees when a run cannot reach the BMC, without
// -debugmsg: the reason the library or the system gave, once, on its own
// line right before the final report, on the error stream, in the log and
// in the result record; the report and the exit code as always.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

namespace {

std::string LibraryFile(const char* baseName)
{
    return ProgramIsWindowsUnderWine() ? std::string(baseName) + "-win32.dll" : "lib" + std::string(baseName) + ".so";
}

// A library path as the program under test names it: against its own
// folder, in the platform's form.
std::string ShownLibraryPath(const std::string& programFolder, const char* folder, const char* baseName)
{
    if (!ProgramIsWindowsUnderWine()) return programFolder + "/../Bindery/" + folder + "/" + LibraryFile(baseName);
    const std::filesystem::path full(programFolder + "/../Bindery/" + folder + "/" + LibraryFile(baseName));
    return WindowsPathOf(full.lexically_normal().string());
}

// The reason line and the report that ends the error stream: the last
// lines of the error text.
std::string LastLines(const std::string& text, size_t count)
{
    size_t start = text.size();
    for (size_t line = 0; line <= count; ++line) {
        if (start == 0) return text;
        start = text.rfind('\n', start - 1);
        if (start == std::string::npos) return text;
    }
    return text.substr(start + 1);
}

class FailureReasons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(ProgramPath())) << "build the program first: " << ProgramPath();
        // A copy of the program with no library beside it.
        MakeFolders(tree.Path() + "/bin");
        lonelyProgram = tree.Path() + "/bin/" + ProgramFileName();
        std::filesystem::copy_file(ProgramPath(), lonelyProgram);
        std::filesystem::permissions(lonelyProgram, std::filesystem::perms::owner_all);
    }

    TProcessResult Run(const std::string& program, std::vector<std::string> arguments)
    {
        TProcessRequest request;
        request.program = program;
        request.arguments = std::move(arguments);
        request.workingDirectory = work.Path();
        request.environment = {{"TARVIK_RESULT_FILE", ProgramPathAsSeen(work.File("record.json"))}};
        request.timeoutSeconds = 60;
        return RunProcess(request);
    }

    std::string Record() const
    {
        return FileExists(work.File("record.json")) ? ReadTextFile(work.File("record.json")) : "";
    }

    TTemporaryFolder tree;
    TTemporaryFolder work;
    std::string lonelyProgram;
};

} // namespace

// Normal, quiet and logged runs of a program without its library: the
// loader's reason for the library beside the program, once, then the report.
TEST_F(FailureReasons, AMissingLibraryIsNamedInEveryMode)
{
    const std::string reasonStart =
        "   Library not loaded: " + ShownLibraryPath(tree.Path() + "/bin", "SysDrv", "sysdrv");
    const std::string report = "   Failed to Load Library\n";
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"normal", {"-mode=kcs"}},
        {"quiet", {"-mode=kcs", "-q"}},
        {"revision display", {"-r"}},
        {"logged", {"-mode=kcs", "-l=run.log"}},
    };
    for (const auto& row : cases) {
        const TProcessResult result = Run(lonelyProgram, row.arguments);
        EXPECT_EQ(result.exitCode, 13) << row.name << result.error;
        const std::string last = LastLines(result.error, 2);
        EXPECT_EQ(last.rfind(reasonStart + ": ", 0), 0u) << row.name << "\n" << result.error;
        EXPECT_EQ(last.substr(last.size() - std::min(last.size(), report.size())), report) << row.name;
        const size_t once = result.error.find("Library not loaded");
        EXPECT_EQ(result.error.find("Library not loaded", once + 1), std::string::npos) << row.name << result.error;
        EXPECT_EQ(result.output.find("Library"), std::string::npos) << row.name << result.output;
        EXPECT_NE(Record().find("\"reason\": \"Library not loaded: "), std::string::npos) << row.name << Record();
    }
    const std::string log = ReadProgramTextFile(work.File("run.log"));
    EXPECT_NE(log.find("\n" + reasonStart + ": "), std::string::npos) << log;
    EXPECT_EQ(LastLines(log, 1), report) << log;
}

// A log that cannot be created says why under its own error line; it is
// not the reason the run fails, which stays the library's.
TEST_F(FailureReasons, ALogThatCannotBeCreatedSaysWhyBesideItsOwnLine)
{
    const std::string logPath = ProgramPathAsSeen(work.File("no-such-folder/run.log"));
    const TProcessResult result = Run(lonelyProgram, {"-mode=kcs", "-l=" + logPath});
    EXPECT_EQ(result.exitCode, 13) << result.error;
    EXPECT_NE(result.error.find(" Cannot create " + logPath + " \n   System reason: "), std::string::npos)
        << result.error;
    EXPECT_EQ(LastLines(result.error, 2).rfind("   Library not loaded: ", 0), 0u) << result.error;
}

// The kernel's IPMI device (Linux) or the system's IPMI driver (Windows)
// is not there: the library's own reason, with what to do about it.
TEST_F(FailureReasons, NoIpmiDeviceSaysWhatToLoad)
{
    if (!ProgramIsWindowsUnderWine() &&
        (FileExists("/dev/ipmi0") || FileExists("/dev/ipmi/0") || FileExists("/dev/ipmidev/0")))
        GTEST_SKIP() << "this machine has an IPMI device";
    const TProcessResult result = Run(ProgramPath(), {"-mode=kcs"});
    EXPECT_EQ(result.exitCode, 13) << result.error;
    const std::string last = LastLines(result.error, 2);
    EXPECT_EQ(last.rfind("   KCS interface not opened: ", 0), 0u) << result.error;
    if (!ProgramIsWindowsUnderWine()) {
        EXPECT_NE(last.find("no IPMI device"), std::string::npos) << last;
        EXPECT_NE(last.find("ipmi_devintf"), std::string::npos) << last;
    }
    EXPECT_NE(Record().find("\"reason\": \"KCS interface not opened: "), std::string::npos) << Record();
}

// The maker's KCS library on Windows needs inpout32.dll beside it; without
// one the library says so. (On Linux the library drives the ports itself.)
TEST_F(FailureReasons, NoPortLibraryOnWindowsNamesIt)
{
    if (!ProgramIsWindowsUnderWine()) GTEST_SKIP() << "the port library is a Windows one";
    if (FileExists(TreePathUnderTest("Bindery/QeltDrv/inpout32.dll"))) GTEST_SKIP() << "inpout32.dll is installed";
    const TProcessResult result = Run(ProgramPath(), {"-mode=kcs", "-kcsdriver=qeltipmi"});
    EXPECT_EQ(result.exitCode, 13) << result.error;
    const std::string last = LastLines(result.error, 2);
    EXPECT_EQ(last.rfind("   KCS interface not opened: ", 0), 0u) << result.error;
    EXPECT_NE(last.find("inpout32.dll"), std::string::npos) << last;
}
