// Real runs of the program against a background bmcsim, interrupted with
// SIGINT or SIGTERM while the image travels: the program cancels the open
// update, ends with 58 "Interrupted", and the next run finds the BMC idle
// instead of locked until its update time-out.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "TSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

TEST(InterruptRun, AnInterruptedTransferIsCancelledAndTheNextRunFindsTheBmcIdle)
{
    TTemporaryFolder folder;
    MakeFolders(folder.File("bin"));
    std::filesystem::create_directory_symlink(BuildPath("sim/Bindery"), folder.File("Bindery"));
    const std::string trace = folder.File("trace.txt");
    TSimProcess simulator;
    std::string error;
    ASSERT_TRUE(
        simulator.Start(BuildPath("sim/bin/bmcsim"),
                        {"--socket", folder.File("sim.sock"), "--pid-file", folder.File("sim.pid"), "--trace-file",
                         trace, "--ready-time-ms", "200", "--flash-time-ms", "2000", "--reset-time-ms", "1000"},
                        folder.File("sim.pid"), folder.File("sim.log"), 5000, error))
        << error;
    // An image of 4 MiB: its transfer takes long enough to be interrupted.
    const std::string image = folder.File("bin/fw.bin");
    TProcessRequest make;
    make.program = BuildPath("bin/tarvikimg");
    make.arguments = {"-o", image, "--fw-version", "2.5.7", "--partition", "size=4194304,seed=3"};
    ASSERT_EQ(RunProcess(make).exitCode, 0);
    WriteTextFile(folder.File("bin/tarvik.cfg"), "IPMICommandRetry = 1\nFirmwareUpdateRetry = 1\n");

    for (const int signal : {SIGINT, SIGTERM}) {
        const size_t openingsBefore = CountServedRequests(trace, "20 10");
        const size_t cancelsBefore = CountServedRequests(trace, "20 15");
        size_t piecesAtStart = 0;
        bool sent = false;
        TProcessRequest run;
        run.program = BuildPath("sim/bin/tarvikw32");
        run.arguments = {"-mode=kcs", "-i=" + image};
        run.workingDirectory = folder.File("bin");
        run.environment = {{"TARVIK_BMCSIM_SOCKET", folder.File("sim.sock")},
                           {"TARVIK_RESULT_FILE", folder.File("record.json")}};
        run.timeoutSeconds = 50;
        run.whileRunning = [&](int pid) {
            if (sent) return;
            const size_t pieces = CountServedRequests(trace, "20 11");
            if (piecesAtStart == 0 && pieces > 0) piecesAtStart = pieces;
            if (pieces > piecesAtStart + 50) {
                kill(pid, signal);
                sent = true;
            }
        };
        const TProcessResult result = RunProcess(run);
        ASSERT_TRUE(sent) << signal << result.output << result.error;
        EXPECT_EQ(result.exitCode, 58) << signal << result.output << result.error;
        EXPECT_NE(result.output.find("\n   Firmware update canceled. \n"), std::string::npos) << result.output;
        EXPECT_NE(result.error.find("   Interrupted\n"), std::string::npos) << result.error;
        EXPECT_EQ(result.output.find("Firmware update successful"), std::string::npos);
        // The record of the interrupted run: nothing was flashed.
        const std::string record = ReadTextFile(folder.File("record.json"));
        EXPECT_NE(record.find("{\"result\": 58, \"base\": 58, \"flags\": 0, \"text\": \"Interrupted\", "
                              "\"reason\": \"\", \"type\": \"kcs\""),
                  std::string::npos)
            << record;
        EXPECT_NE(record.find("\"image_version\": \"2.5.7\""), std::string::npos) << record;
        EXPECT_NE(record.find("\"flashed\": false}"), std::string::npos) << record;
        std::filesystem::remove(folder.File("record.json"));
        EXPECT_EQ(CountServedRequests(trace, "20 15"), cancelsBefore + 1) << "one cancel";
        // The second pass got past the idle check and opened the update again.
        EXPECT_GT(CountServedRequests(trace, "20 10"), openingsBefore) << signal;
    }
    EXPECT_TRUE(simulator.Stop(5000));
}
