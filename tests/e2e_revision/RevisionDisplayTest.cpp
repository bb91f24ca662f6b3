// The revision display (-r) of the real program against bmcsim: the BMC's
// and the image's versions side by side, N/A cells, the boot loader rows,
// a board type that differs or cannot be asked, and a BMC that stays silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

namespace {

// Runs the real program with -r against bmcsim and looks in its output for a table that is built
// here as one string. Pad, Row and RevisionTable rebuild the exact column widths, so a wrong cell,
// a missing row or one blank too many fails the search. Simulator, image tool and program meet
// only through paths in the fixture's temporary folder. A test that talks to a BMC calls StartSim
// first, then MakeImage, then RunRevision, and judges the returned exit code and streams itself.
std::string Pad(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Columns are 22, 28, 13 and 13 wide after a margin of three blanks, and the padding of the last
// one stays in the text. Row("", "Firmware Revision", "300", "258") gives 25 blanks, the label
// with 11 blanks, then each number with 10. Pad never cuts, so a longer text would push the later
// columns to the right.
std::string Row(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    return "   " + Pad(a, 22) + Pad(b, 28) + Pad(c, 13) + Pad(d, 13) + "\n";
}

// One side's column of the table, BMC or image. The cells are text because they also hold "N/A"
// and values such as "A.B.1F".
struct TCells {
    std::string version, revision, bootMajor, bootMinor;
};

// The whole revision table; boot loader rows when either side has them.
std::string RevisionTable(const TCells& bmc, const TCells& image, bool bootRows)
{
    std::string table = "\n" + Row("Firmware Version", "", "Current", "Image");
    table += Row(" Velmora ............ ", "Firmware Version", bmc.version, image.version);
    table += Row("", "Firmware Revision", bmc.revision, image.revision);
    // Without these rows the two boot cells are not read, so callers may leave them empty.
    if (bootRows) {
        table += Row("", "Bootloader Major Version", bmc.bootMajor, image.bootMajor);
        table += Row("", "Bootloader Minor Version", bmc.bootMinor, image.bootMinor);
    }
    // The blank line belongs to the match: with bootRows false, a table that goes on with boot
    // loader rows is not found, because a row stands where the empty line is expected.
    return table + "\n";
}

const TCells Unknown = {"N/A", "N/A", "N/A", "N/A"};

class RevisionDisplay : public ::testing::Test {
protected:
    // Runs before each test body, so the file is there when RunRevision names it with -cfg.
    void SetUp() override
    {
        // Short retries keep the silent-BMC runs brief.
        WriteTextFile(folder.File("run.cfg"), "IPMICommandRetry = 1\n");
    }

    // Extra arguments go behind the fixed ones. The method returns nothing because ASSERT_TRUE
    // needs a void function; the log is read only when the start failed.
    void StartSim(const std::vector<std::string>& extra)
    {
        std::vector<std::string> arguments = {"--socket", Socket(), "--pid-file", folder.File("sim.pid")};
        const std::vector<std::string> listen = SimulatorListenArguments(PortFile());
        arguments.insert(arguments.end(), listen.begin(), listen.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(sim.Start(BuildPath("sim/bin/bmcsim"), arguments, folder.File("sim.pid"), folder.File("sim.log"),
                              10000, error))
            << error << "\n"
            << ReadTextFile(folder.File("sim.log"));
    }

    // Returns the path even when the tool failed: EXPECT_EQ records the failure and goes on, as an
    // ASSERT cannot stand in a function that returns a value.
    std::string MakeImage(const std::string& name, const std::vector<std::string>& options)
    {
        TProcessRequest request;
        request.program = BuildPath("bin/tarvikimg");
        request.arguments = {"-o", folder.File(name)};
        request.arguments.insert(request.arguments.end(), options.begin(), options.end());
        request.timeoutSeconds = 20;
        const TProcessResult made = RunProcess(request);
        EXPECT_EQ(made.exitCode, 0) << made.error;
        return folder.File(name);
    }

    // Checks nothing itself, because some callers expect a failing exit code. The working
    // directory matters: the program looks for its transport library at ../Bindery from there.
    TProcessResult RunRevision(const std::string& image, const std::vector<std::string>& extra = {})
    {
        TProcessRequest request;
        request.program = SimProgramPath();
        request.workingDirectory = TreePathUnderTest("sim/bin");
        request.arguments = {"-cfg=" + folder.File("run.cfg"), "-r", "-i=" + image};
        request.arguments.insert(request.arguments.end(), extra.begin(), extra.end());
        // The same two paths that StartSim gave to bmcsim, so the program reaches this test's
        // simulator.
        request.environment = SimulatorEnvironment(Socket(), PortFile());
        request.timeoutSeconds = 30;
        return RunProcess(request);
    }

    std::string Socket() const { return folder.File("bmc.sock"); }
    std::string PortFile() const { return folder.File("bmc.port"); }

    // Members are destroyed in reverse order, so sim goes before the folder that holds its socket,
    // pid file and log.
    TTemporaryFolder folder;
    TSimProcess sim;
};

} // namespace

TEST_F(RevisionDisplay, ShowsBothSidesWithBootLoaderRows)
{
    // The last part of a version is the revision cell: 1.9.300 shows as "1.9" and "300". Both 300
    // and the image's 258 exceed 255, so a display that kept one byte would show 44 and 2.
    StartSim({"--firmware-version", "1.9.300", "--boot-version", "1.2.3/4.5.6"});
    // The %s in the name must come through as plain text; a path used as a printf format would be
    // changed by it.
    const std::string image =
        MakeImage("fw%s.bin", {"--fw-version", "2.3.258", "--boot-version", "A.B.1F/0.0.7", "--partition", "size=700",
                               "--partition", "size=800", "--partition", "size=900"});
    const TProcessResult run = RunRevision(image);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.error;
    EXPECT_NE(run.output.find(RevisionTable({"1.9", "300", "1.2.3", "4.5.6"}, {"2.3", "258", "A.B.1F", "0.0.7"}, true)),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Validate image header"), std::string::npos) << "-r alone checks no partitions";
    EXPECT_EQ(run.error, "");
}

TEST_F(RevisionDisplay, BootLoaderRowsFollowEitherSide)
{
    struct Case {
        const char* name;
        bool bmcBoot;
        bool imageBoot;
        std::string table;
    };
    const Case cases[] = {
        {"neither", false, false, RevisionTable({"4.0", "1", "", ""}, {"4.1", "2", "", ""}, false)},
        {"image only", false, true, RevisionTable({"4.0", "1", "N/A", "N/A"}, {"4.1", "2", "1.0.0", "2.0.0"}, true)},
        {"BMC only", true, false, RevisionTable({"4.0", "1", "3.0.0", "4.0.0"}, {"4.1", "2", "N/A", "N/A"}, true)},
    };
    for (const Case& c : cases) {
        // All cases share one sim object and one set of paths, so the simulator of the previous
        // case has to end before the next starts.
        sim.Stop(3000);
        StartSim({"--firmware-version", "4.0.1", "--boot-version", c.bmcBoot ? "3.0.0/4.0.0" : "none"});
        std::vector<std::string> options = {"--fw-version", "4.1.2",    "--partition", "size=100",
                                            "--partition",  "size=100", "--partition", "size=100"};
        // Without this option the image carries no boot loader versions, which the "BMC only" case
        // expects as N/A beside the BMC's values.
        if (c.imageBoot) options.insert(options.end(), {"--boot-version", "1.0.0/2.0.0"});
        const TProcessResult run = RunRevision(MakeImage("boot.bin", options));
        EXPECT_EQ(run.exitCode, 0) << c.name << run.error;
        EXPECT_NE(run.output.find(c.table), std::string::npos) << c.name << "\n" << run.output;
    }
}

TEST_F(RevisionDisplay, PartitionCrcsAreCheckedWithTestOption)
{
    StartSim({"--firmware-version", "1.0.0"});
    const std::string good = MakeImage("good.bin", {"--partition", "size=5000", "--partition", "size=3000"});
    const TProcessResult passed = RunRevision(good, {"-t=y"});
    EXPECT_EQ(passed.exitCode, 0) << passed.error;
    EXPECT_NE(passed.output.find("\n   Validate image header of " + good + " : OK\n"), std::string::npos)
        << passed.output;

    // The tool counts partitions from 1, as the program's message does: 2 is the one of 3000
    // bytes.
    const std::string bad =
        MakeImage("bad.bin", {"--partition", "size=5000", "--partition", "size=3000", "--bad-partition-crc", "2"});
    const TProcessResult failed = RunRevision(bad, {"-t=y"});
    EXPECT_EQ(failed.exitCode, 4);
    EXPECT_NE(failed.error.find("\r   " + bad + ": invalid CRC in partition 2 \n\n   Validate image header of " + bad +
                                " : failed\n\n"),
              std::string::npos)
        << failed.error;
    // One bad partition turns the image's whole column to N/A, while the BMC's stays filled. The
    // boot loader rows appear for the BMC's sake; their 1.0.0 is what bmcsim reports when no
    // --boot-version is given.
    EXPECT_NE(failed.output.find(RevisionTable({"1.0", "0", "1.0.0", "1.0.0"}, Unknown, true)), std::string::npos)
        << failed.output;

    const TProcessResult unchecked = RunRevision(bad);
    EXPECT_EQ(unchecked.exitCode, 0) << "without -t the partitions are not read";
}

TEST_F(RevisionDisplay, BoardTypeMismatchAndUnsupported)
{
    StartSim({"--firmware-version", "2.2.2", "--boot-version", "none"});
    // The board differs from the VLM1 that bmcsim reports by default.
    const std::string image = MakeImage("board.bin", {"--fw-version", "3.3.3", "--board", "XYZ1"});
    const TProcessResult mismatch = RunRevision(image);
    EXPECT_EQ(mismatch.exitCode, 4);
    EXPECT_NE(mismatch.error.find("\n\r   Error: " + image + " has invalid board type: XYZ1, expected: VLM1 \n\n"),
              std::string::npos)
        << mismatch.error;
    EXPECT_NE(mismatch.error.find("   Error in file\n"), std::string::npos) << mismatch.error;
    EXPECT_NE(mismatch.output.find(RevisionTable({"2.2", "2", "", ""}, Unknown, false)), std::string::npos)
        << mismatch.output;

    sim.Stop(3000);
    // Same image, but now the BMC cannot name its board type: there is nothing to compare, so the
    // image's versions are shown and the run succeeds.
    StartSim({"--firmware-version", "2.2.2", "--boot-version", "none", "--board-type", "unsupported"});
    const TProcessResult unsupported = RunRevision(image);
    EXPECT_EQ(unsupported.exitCode, 0) << unsupported.error;
    EXPECT_NE(unsupported.output.find(RevisionTable({"2.2", "2", "", ""}, {"3.3", "3", "", ""}, false)),
              std::string::npos)
        << unsupported.output;
    EXPECT_EQ(unsupported.error.find("board type"), std::string::npos) << unsupported.error;
}

TEST_F(RevisionDisplay, SilentBmcOverKcsStillShowsTheImageCells)
{
    // The BMC leaves the program's requests unanswered. The single retry from run.cfg lets the run
    // end within RunRevision's 30 seconds.
    StartSim({"--fault", "drop:0x08:*:0"});
    const std::string image = MakeImage("silent.bin", {"--fw-version", "5.6.7"});
    const TProcessResult run = RunRevision(image);
    ASSERT_FALSE(run.timedOut);
    // The run ends with 263; a POSIX exit status keeps only its low eight bits.
    // A Windows parent sees all of it.
    EXPECT_EQ(run.exitCode, ExitCodeFor(263)) << run.output << run.error;
    // Without the board type the image counts as failed: nothing of it is shown.
    EXPECT_NE(run.output.find(RevisionTable(Unknown, Unknown, false)), std::string::npos) << run.output;
    EXPECT_NE(run.error.find("\n\r   Error: fail to get board type! \n\n"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find("   BMC Device Not Found or Other Unknown Error\n   Retry Limit Reached\n"),
              std::string::npos)
        << run.error;
}

TEST_F(RevisionDisplay, NetworkInterfaceShowsNothingOfTheImage)
{
    // No simulator is started here. The foreign board type would draw an error if the image were
    // compared with a board, so the absence of "board type" below shows that it was not.
    const std::string image = MakeImage("lan.bin", {"--fw-version", "5.6.7", "--board", "XYZ1"});
    const TProcessResult run = RunRevision(image, {"-n", "-H=127.0.0.1", "-U=admin", "-P=secret", "-C=3"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.output.find("Firmware Version"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("N/A"), std::string::npos) << run.output;
    EXPECT_EQ(run.error.find("board type"), std::string::npos) << run.error;
}

// A partition of 1.8 GiB is checked in constant memory: the 32-bit program
// never finds that much contiguous address space. The file is sparse (its
// partition all zeros), so the test costs no disk.
TEST_F(RevisionDisplay, PartitionLargerThanTheAddressSpaceAllowsValidates)
{
    const uint32_t partitionSize = 0x73333200u; // 1.8 GiB
    const uint32_t zerosCrc = 0xD061B79Bu;      // CRC-32 of that many zero bytes (zlib)
    // 512 bytes stand before the partition. The sum, 1932735488, is still below 2^31.
    const uint32_t fileLength = 512u + partitionSize;
    StartSim({"--firmware-version", "1.0.0"});
    // The tool writes a partition of only 512 zero bytes; the other options make the image state
    // the large size, its CRC and the full file length.
    const std::string good = MakeImage(
        "large.bin", {"--partition", "size=512,pattern=0", "--partition-size", "1=" + std::to_string(partitionSize),
                      "--partition-crc", "1=" + std::to_string(zerosCrc), "--total-size", std::to_string(fileLength)});
    // Growing the file appends zero bytes, so its content now fits the stated size and CRC. This
    // has to come before the run.
    std::filesystem::resize_file(good, fileLength);
    const TProcessResult passed = RunRevision(good, {"-t=y"});
    EXPECT_EQ(passed.exitCode, 0) << passed.output << passed.error;
    EXPECT_NE(passed.output.find("\n   Validate image header of " + good + " : OK\n"), std::string::npos)
        << passed.output;
}
