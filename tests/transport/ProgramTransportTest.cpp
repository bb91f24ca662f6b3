// The program itself, copied into a tree of its own, finds its transport
// library at ../Bindery/ beside its own folder (started from any folder,
// also through a link) and nowhere else, never under the working folder,
// and ends with 13 and the reason when there is none it can open.
#include <filesystem>
#include <string>

#include "TransportFixture.h"
#include "base/OutsideText.h"
#include "support/ProcessRunner.h"

namespace {

// Each test gets its own tree, with a copy of the program in bin and no Bindery folder until
// Install makes one. The program runs as a separate process, so a test sees only its exit code,
// its two output streams and the record that the scripted library leaves in the working folder.
class ProgramTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FileExists(ProgramPath())) << "build the program first: " << ProgramPath();
        MakeFolders(tree.Path() + "/bin");
        std::filesystem::copy_file(ProgramPath(), tree.Path() + "/bin/" + ProgramFileName());
        // Gives the owner read, write and execute rights on the copy, so that starting it does not
        // depend on the mode the copied file had.
        std::filesystem::permissions(tree.Path() + "/bin/" + ProgramFileName(), std::filesystem::perms::owner_all);
    }

    // Keeps the folder and the platform's file name the same below Bindery. The copy throws if the
    // target already exists, so a second Install of the same library needs the old one removed
    // first.
    void Install(const std::string& source, const char* folder, const char* baseName)
    {
        const std::string file = PlatformLibraryFileName(baseName);
        MakeFolders(tree.Path() + "/Bindery/" + folder);
        std::filesystem::copy_file(source + "/" + folder + "/" + file, tree.Path() + "/Bindery/" + folder + "/" + file);
    }

    // An empty program means the copy in the tree and an empty folder means its bin. The working
    // folder decides where the scripted library looks for its script and writes its record.
    TProcessResult Run(const std::vector<std::string>& arguments, const std::string& program = "",
                       const std::string& workingFolder = "")
    {
        TProcessRequest request;
        request.program = program.empty() ? tree.Path() + "/bin/" + ProgramFileName() : program;
        request.arguments = arguments;
        request.workingDirectory = workingFolder.empty() ? tree.Path() + "/bin" : workingFolder;
        request.timeoutSeconds = 30;
        return RunProcess(request);
    }

    // Reads the record in bin only, so a test that runs the program in another folder has to read
    // the record there. A missing file gives an empty string, which means that the library wrote
    // nothing.
    std::string Record() const
    {
        const std::string path = tree.Path() + "/bin/transport-record.txt";
        return FileExists(path) ? ReadTextFile(path) : "";
    }

    TTemporaryFolder tree;
    const std::string scripted = std::string(TARVIK_BUILD_DIR) + "/tests/transport/libraries/full";
};

} // namespace

TEST_F(ProgramTransport, WithoutALibraryTheRunEndsWith13)
{
    const TProcessResult result = Run({"-r"});
    EXPECT_EQ(result.exitCode, 13);
    EXPECT_NE(result.error.find("Failed to Load Library"), std::string::npos);
}

TEST_F(ProgramTransport, RequestsLeaveThroughTheLibraryOfTheChosenDriver)
{
    const struct {
        std::vector<std::string> arguments;
        const char* folder;
        const char* baseName;
    } table[] = {
        {{"-r"}, "SysDrv", "sysdrv"},
        {{"-r", "-kcsdriver=msipmi"}, "SysDrv", "sysdrv"},
        {{"-r", "-kcsdriver=qeltipmi"}, "QeltDrv", "kcsdrv"},
    };
    for (const auto& row : table) {
        // Without this the second row's copy would fail on the existing file, and the third row
        // would still have the SysDrv library beside its own.
        std::filesystem::remove_all(tree.Path() + "/Bindery");
        // The library appends to its record, so an old one would hide what this row's run did.
        std::filesystem::remove(tree.Path() + "/bin/transport-record.txt");
        Install(scripted, row.folder, row.baseName);
        WriteTextFile(tree.Path() + "/bin/transport-script.txt", "code 00\nresponse 01 02 00 03 01 02 03 00\n");
        const TProcessResult result = Run(row.arguments);
        // Only the loading is tested here, so any exit code other than 13 will do.
        EXPECT_NE(result.exitCode, 13) << row.folder << result.error;
        // The device search asks for the firmware version first.
        EXPECT_EQ(Record().rfind("open\nraw netfnlun=20 command=13 data=00\n", 0), 0u) << row.folder << Record();
    }
}

TEST_F(ProgramTransport, LibraryOfAnotherDriverIsNotUsed)
{
    Install(scripted, "SysDrv", "sysdrv");
    const TProcessResult result = Run({"-r", "-kcsdriver=qeltipmi"});
    EXPECT_EQ(result.exitCode, 13);
    // An open would have left a line, so an empty record shows that the SysDrv library was not
    // even opened.
    EXPECT_EQ(Record(), "");
}

TEST_F(ProgramTransport, KernelDeviceLibraryDoesNotOpenWithoutTheDevice)
{
    if (FileExists("/dev/ipmi0") || FileExists("/dev/ipmi/0") || FileExists("/dev/ipmidev/0")) {
        GTEST_SKIP() << "this machine has an IPMI device";
    }
    // This is the library from the build, not a scripted one. It is present in the right folder,
    // so the 13 here comes from a library that cannot be used rather than from a missing file.
    Install(std::string(TARVIK_BUILD_DIR) + "/Bindery", "SysDrv", "sysdrv");
    const TProcessResult result = Run({"-r"});
    EXPECT_EQ(result.exitCode, 13);
}

// Neither the work folder nor the links folder has a Bindery beside it. The library can therefore
// be found only from the folder of the real program file, which for the second entry means
// following the link.
TEST_F(ProgramTransport, FoundFromAnyWorkingFolderAndThroughALink)
{
    Install(scripted, "SysDrv", "sysdrv");
    TTemporaryFolder elsewhere;
    MakeFolders(elsewhere.Path() + "/work");
    std::vector<std::string> programs = {tree.Path() + "/bin/" + ProgramFileName()};
#ifndef _WIN32
    MakeFolders(elsewhere.Path() + "/links");
    std::filesystem::create_symlink(programs[0], elsewhere.Path() + "/links/" + ProgramFileName());
    programs.push_back(elsewhere.Path() + "/links/" + ProgramFileName());
#endif
    for (const std::string& program : programs) {
        const std::string work = elsewhere.Path() + "/work";
        // The script goes into the work folder, because the library opens it relative to where the
        // process runs, not to where the program lies.
        WriteTextFile(work + "/transport-script.txt", "code 00\nresponse 01 02 00 03 01 02 03 00\n");
        std::filesystem::remove(work + "/transport-record.txt");
        const TProcessResult result = Run({"-r"}, program, work);
        EXPECT_NE(result.exitCode, 13) << program << result.error;
        const std::string record =
            FileExists(work + "/transport-record.txt") ? ReadTextFile(work + "/transport-record.txt") : "";
        EXPECT_EQ(record.rfind("open\n", 0), 0u) << program << record;
    }
}

// The first search path against the program's own folder, as the loader
// is given it on this platform.
std::string FirstPathBesideTheProgram(const std::string& tree, const std::string& file)
{
#ifdef _WIN32
    return (std::filesystem::path(tree + "/bin/../Bindery/SysDrv/" + file))
        .lexically_normal()
        .make_preferred()
        .string();
#else
    return tree + "/bin/../Bindery/SysDrv/" + file;
#endif
}

// The paths tried are named with -debugmsg only, each against the program's
// folder; without it the reason of the first stands alone on the error
// stream, right before the final report.
TEST_F(ProgramTransport, DebugOutputNamesThePathsTriedAndNormalOutputGivesTheReason)
{
    TTemporaryFolder elsewhere;
    const std::string file = PlatformLibraryFileName("sysdrv");
    const std::string first =
        "   Library not loaded: " + EscapeOutsidePath(FirstPathBesideTheProgram(tree.Path(), file));
    const TProcessResult plain = Run({"-r"}, "", elsewhere.Path());
    EXPECT_EQ(plain.exitCode, 13);
    EXPECT_EQ(plain.output.find("Library"), std::string::npos) << plain.output;
    // After the image's own error of the revision display: the reason, one
    // line, then the report, which ends the error stream.
    const size_t reasonStart = plain.error.find("\n" + first + ": ");
    ASSERT_NE(reasonStart, std::string::npos) << plain.error;
    EXPECT_EQ(plain.error.find("Library not loaded", reasonStart + first.size()), std::string::npos) << plain.error;
    const std::string report = "\n   Failed to Load Library\n";
    const size_t reportStart = plain.error.find(report);
    ASSERT_NE(reportStart, std::string::npos) << plain.error;
    EXPECT_EQ(plain.error.find('\n', reasonStart + 1), reportStart) << plain.error;
    EXPECT_EQ(reportStart + report.size(), plain.error.size()) << plain.error;

    const TProcessResult debug = Run({"-r", "-debugmsg"}, "", elsewhere.Path());
    EXPECT_EQ(debug.exitCode, 13);
    EXPECT_NE(debug.output.find(first + ": "), std::string::npos) << debug.output;
    EXPECT_EQ(debug.output.find("   Library not loaded: ../"), std::string::npos) << debug.output;
}

// A library planted under the working folder, where either search folder
// would reach it from there, is never loaded: its constructor would leave a
// marker in the working folder.
TEST_F(ProgramTransport, ALibraryPlantedBesideTheWorkingFolderIsNotLoaded)
{
    const std::string planted = std::string(TARVIK_BUILD_DIR) + "/tests/transport/libraries/planted";
    const std::string file = PlatformLibraryFileName("sysdrv");
    TTemporaryFolder elsewhere;
    const std::string work = elsewhere.Path() + "/x/y/work";
    MakeFolders(work);
    for (const std::string& bindery : {elsewhere.Path() + "/x/y/Bindery", elsewhere.Path() + "/Bindery/all/Bindery"}) {
        MakeFolders(bindery + "/SysDrv");
        std::filesystem::copy_file(planted + "/SysDrv/" + file, bindery + "/SysDrv/" + file);
    }
    const TProcessResult result = Run({"-r", "-debugmsg"}, "", work);
    EXPECT_EQ(result.exitCode, 13) << result.output << result.error;
    EXPECT_FALSE(FileExists(work + "/planted-library-ran.txt"));
    EXPECT_EQ(result.output.find(elsewhere.Path()), std::string::npos) << result.output;

    // The same library beside the program is loaded: the marker shows it.
    Install(planted, "SysDrv", "sysdrv");
    (void)Run({"-r"}, "", work);
    EXPECT_TRUE(FileExists(work + "/planted-library-ran.txt"));
}
