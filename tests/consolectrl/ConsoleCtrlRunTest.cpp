// The Windows program under wine interrupted by a real console control
// event: a Windows parent shares its console with the program and raises
// CTRL_C_EVENT while the image travels to bmcsim. The program's console
// handler cancels the open update before anything is flashed and the run
// ends with 58 "Interrupted". Needs the Windows build (TARVIK_WINDOWS_BUILD,
// set by scripts/build-windows.sh).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

TEST(ConsoleCtrlRun, ControlCOnTheConsoleCancelsTheTransferBeforeFlashing)
{
    if (!ProgramIsWindowsUnderWine())
        GTEST_SKIP() << "raises a Windows console control event (TARVIK_WINDOWS_BUILD, scripts/build-windows.sh)";
    TTemporaryFolder folder;
    MakeFolders(folder.File("bin"));
    const std::string trace = folder.File("trace.txt");
    const std::string portFile = folder.File("sim.port");
    std::vector<std::string> arguments = {"--socket",        folder.File("sim.sock"),
                                          "--pid-file",      folder.File("sim.pid"),
                                          "--trace-file",    trace,
                                          "--ready-time-ms", "200",
                                          "--flash-time-ms", "2000",
                                          "--reset-time-ms", "1000"};
    for (const std::string& word : SimulatorListenArguments(portFile)) arguments.push_back(word);
    TSimProcess simulator;
    std::string error;
    ASSERT_TRUE(simulator.Start(BuildPath("sim/bin/bmcsim"), arguments, folder.File("sim.pid"), folder.File("sim.log"),
                                5000, error))
        << error;
    // An image of 1 MiB: its transfer takes long enough to be interrupted.
    const std::string image = folder.File("bin/fw.bin");
    TProcessRequest make;
    make.program = BuildPath("bin/tarvikimg");
    make.arguments = {"-o", image, "--fw-version", "2.5.7", "--partition", "size=1048576,seed=3"};
    ASSERT_EQ(RunProcess(make).exitCode, 0);
    WriteTextFile(folder.File("bin/tarvik.cfg"), "IPMICommandRetry = 1\nFirmwareUpdateRetry = 1\n");

    const std::string startFile = folder.File("raise");
    size_t piecesAtStart = 0;
    bool raised = false;
    TProcessRequest run;
    run.program = TreePathUnderTest("tests/consolectrl/bin/consolectrlparent.exe");
    run.arguments = {WindowsPathOf(startFile), WindowsPathOf(SimProgramPath()), "-mode=kcs", "-i=" + image};
    run.workingDirectory = folder.File("bin");
    run.environment = SimulatorEnvironment(folder.File("sim.sock"), portFile);
    run.environment.push_back({"TARVIK_RESULT_FILE", folder.File("record.json")});
    run.timeoutSeconds = 100;
    run.whileRunning = [&](int) {
        if (raised) return;
        const size_t pieces = CountServedRequests(trace, "20 11");
        if (piecesAtStart == 0 && pieces > 0) piecesAtStart = pieces;
        if (pieces > piecesAtStart + 20) {
            WriteTextFile(startFile, "now\n");
            raised = true;
        }
    };
    const TProcessResult result = RunProcess(run);
    ASSERT_TRUE(raised) << result.output << result.error;
    EXPECT_EQ(result.exitCode, 58) << result.output << result.error;
    EXPECT_NE(result.output.find("\n   Firmware update canceled. \n"), std::string::npos) << result.output;
    EXPECT_NE(result.error.find("   Interrupted\n"), std::string::npos) << result.error;
    EXPECT_EQ(result.output.find("Firmware update successful"), std::string::npos);
    const std::string record = ReadTextFile(folder.File("record.json"));
    EXPECT_NE(record.find("{\"result\": 58, \"base\": 58, \"flags\": 0, \"text\": \"Interrupted\", \"reason\": \"\", "
                          "\"type\": \"kcs\""),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("\"flashed\": false}"), std::string::npos) << record;
    // The open update was cancelled once; Phase 3 (flash) never came.
    EXPECT_EQ(CountServedRequests(trace, "20 15"), 1u);
    EXPECT_EQ(CountServedRequests(trace, "20 21"), 0u);
    EXPECT_TRUE(simulator.Stop(5000));
}
