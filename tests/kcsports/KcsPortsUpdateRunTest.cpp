// Whole kcs updates of the Windows program under wine through the direct
// KCS library (-kcsdriver=qeltipmi, kcsdrv-win32.dll) with the TCP
// port-I/O stand-in beside it: the library's own state machine drives
// bmcsim's simulated registers byte by byte, through the flash, the
// graceful reset and the version check. Needs the Windows build
// (TARVIK_WINDOWS_BUILD, set by scripts/build-windows.sh).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "TKcsPortsSimulator.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

namespace {

const char* const ShortTimings = "FwRebootWaitingTime = 6\n"
                                 "FwUpdateWaitingTime = 4\n"
                                 "PhaseOneWaitingTime = 10\n"
                                 "PhaseTwoWaitingTime = 10\n"
                                 "IPMICommandRetry = 1\n"
                                 "FirmwareUpdateRetry = 1\n";

struct TKcsPortsCase {
    const char* name;
    std::vector<std::string> simulatorOptions;
    bool linkReachable;
    int exitCode;
    const char* outputText; // in standard output
    const char* errorText;  // standard error, whole
    size_t resets;          // graceful resets bmcsim served
};

inline void PrintTo(const TKcsPortsCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TKcsPortsCase Cases[] = {
    {"Flashes", {}, true, 0, "\n   Firmware update successful \n", "", 1},
    // Flashing that never ends: the status polls time out, the update is
    // cancelled over the same registers, and nothing is reset.
    {"StuckFlashingIsCancelled",
     {"--fault", "stuck:60"},
     true,
     534,
     "\n   Firmware update canceled. \n",
     "   Get Firmware Update Status Failed\n   Timeout Limit Reached\n",
     0},
    // The stand-in finds no bmcsim: the ports read as a floating bus and
    // the library refuses to open, saying why before the final report.
    {"NoInterfaceBehindThePorts",
     {},
     false,
     13,
     "",
     "   KCS interface not opened: RawOpen: the status register at 0xCA3 reads 0xFF: no KCS interface answers there "
     "(is the BMC's KCS interface enabled at these ports?)\n   Failed to Load Library\n",
     0},
};

} // namespace

class KcsPortsUpdateRun : public ::testing::TestWithParam<TKcsPortsCase> {};

TEST_P(KcsPortsUpdateRun, EndsAsTheBmcAnswersThroughTheRegisters)
{
    if (!ProgramIsWindowsUnderWine())
        GTEST_SKIP() << "runs the Windows program under wine (TARVIK_WINDOWS_BUILD, scripts/build-windows.sh)";
    const TKcsPortsCase& row = GetParam();
    TTemporaryFolder folder;
    MakeFolders(folder.File("bin"));
    TKcsPortsSimulator simulator(folder);
    std::string error;
    ASSERT_TRUE(simulator.Start(row.simulatorOptions, error)) << error;

    const std::string image = folder.File("bin/fw.bin");
    TProcessRequest make;
    make.program = BuildPath("bin/tarvikimg");
    make.arguments = {"-o", image, "--fw-version", "2.5.7", "--partition", "size=6000,seed=5"};
    ASSERT_EQ(RunProcess(make).exitCode, 0);
    WriteTextFile(folder.File("bin/tarvik.cfg"), ShortTimings);

    TProcessRequest run;
    // The copy of the program whose ../Bindery holds the stand-in beside the KCS library.
    run.program = TreePathUnderTest("tests/kcsports/bin/" + ProgramFileName());
    run.arguments = {"-mode=kcs", "-kcsdriver=qeltipmi", "-i=" + image};
    run.workingDirectory = folder.File("bin");
    run.environment = {{"TARVIK_KCS_PORTS_TCP", row.linkReachable ? simulator.Endpoint() : "127.0.0.1:1"}};
    run.timeoutSeconds = 90;
    const TProcessResult result = RunProcess(run);

    EXPECT_EQ(result.exitCode, row.exitCode) << result.output << result.error << simulator.Log();
    EXPECT_NE(result.output.find(row.outputText), std::string::npos) << result.output;
    EXPECT_EQ(result.error, row.errorText);
    EXPECT_EQ(simulator.Served("B8 CC"), row.resets);
    if (row.linkReachable) {
        // The image went through the registers in pieces.
        EXPECT_GT(simulator.Served("20 11"), 0u);
    } else {
        EXPECT_EQ(simulator.Served("20 13"), 0u) << "nothing reached the model";
    }
    if (row.exitCode == 0) {
        TProcessRequest revision = run;
        revision.arguments = {"-r", "-mode=kcs", "-kcsdriver=qeltipmi", "-i=" + image};
        const TProcessResult after = RunProcess(revision);
        EXPECT_EQ(after.exitCode, 0) << after.output << after.error;
        EXPECT_NE(after.output.find("Firmware Version            2.5          2.5"), std::string::npos) << after.output;
    }
    EXPECT_TRUE(simulator.Stop());
}

INSTANTIATE_TEST_SUITE_P(DirectKcsLibraryOverTcpPorts, KcsPortsUpdateRun, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TKcsPortsCase>& info) { return info.param.name; });
