// The program itself, started from the simulator's tree (build/sim/bin with
// its own Bindery), against a bmcsim with short timings: a BMC that is busy
// with another update. Real time, a few seconds. (The whole kcs update runs
// once, in the end-to-end update tests.)
#if defined(__unix__)
#include "TSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Runs the simulator and the program as two separate processes that meet at the socket in the
// temporary folder. StartSim has to come first, because it also writes the configuration file that
// RunProgram passes on.
class BmcSimProgram : public ::testing::Test {
protected:
    void StartSim(std::vector<std::string> extra)
    {
        std::vector<std::string> arguments{"--socket",        folder.File("bmc.sock"),
                                           "--pid-file",      folder.File("sim.pid"),
                                           "--trace-file",    folder.File("trace.txt"),
                                           "--ready-time-ms", "100",
                                           "--flash-time-ms", "1500",
                                           "--reset-time-ms", "1000"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(sim.Start(BuildPath("sim/bin/bmcsim"), arguments, folder.File("sim.pid"), folder.File("sim.log"),
                              10000, error))
            << error;
        // Short waiting times and few retries, so that a run which goes wrong gives up by itself
        // rather than at the 50 second limit in RunProgram.
        WriteTextFile(folder.File("tarvik.cfg"), "PhaseOneWaitingTime = 10\nPhaseTwoWaitingTime = 10\n"
                                                 "FwUpdateWaitingTime = 20\nFwRebootWaitingTime = 4\n"
                                                 "FirmwareUpdateRetry = 0\nIPMICommandRetry = 1\n");
    }

    TProcessResult RunProgram(const std::vector<std::string>& arguments)
    {
        TProcessRequest request;
        request.program = BuildPath("sim/bin/tarvikw32");
        request.arguments = arguments;
        request.arguments.push_back("-cfg=" + folder.File("tarvik.cfg"));
        // The program is started in the simulator's own tree, so relative paths such as Bindery
        // lead to the library there.
        request.workingDirectory = BuildPath("sim/bin");
        // Handed to the child through the request, so this process's environment stays unchanged
        // and the fixture has nothing to undo afterwards.
        request.environment = {{"TARVIK_BMCSIM_SOCKET", folder.File("bmc.sock")}};
        request.timeoutSeconds = 50;
        return RunProcess(request);
    }

    // The commands of the trace as "NETFNLUN CMD -> CC", repeats of the
    // same line folded into one.
    std::vector<std::string> CommandFlow() const
    {
        std::vector<std::string> flow;
        std::istringstream text(ReadTextFile(folder.File("trace.txt")));
        for (std::string line; std::getline(text, line);) {
            std::istringstream fields(line);
            std::string time, netFn, command, request, arrow, code;
            // Splitting at blanks works because empty request data is written as "-", which keeps
            // the completion code in the sixth field.
            fields >> time >> netFn >> command >> request >> arrow >> code;
            const std::string entry = netFn + " " + command + " -> " + code;
            // Request and response data are left out of the entry, so polls that differ just in
            // their percentage fold together. Only neighbours fold: A, A, B, A becomes A, B, A.
            if (flow.empty() || flow.back() != entry) flow.push_back(entry);
        }
        return flow;
    }

    std::string ImageWithVersion(const std::string& version)
    {
        TProcessRequest tool;
        tool.program = BuildPath("bin/tarvikimg");
        tool.arguments = {"-o", folder.File("fw.bin"), "--fw-version", version, "--partition", "size=2000"};
        // EXPECT rather than ASSERT, as the function returns a value. If the tool fails, the path
        // is returned all the same and the test goes on, already marked as failed.
        EXPECT_EQ(RunProcess(tool).exitCode, 0);
        return folder.File("fw.bin");
    }

    TTemporaryFolder folder;
    TSimProcess sim;
};

} // namespace

TEST_F(BmcSimProgram, BusyBmcEndsTheRunWithoutCancel)
{
    StartSim({"--fault", "update-running"});
    const TProcessResult run = RunProgram({"-mode=kcs", "-i=" + ImageWithVersion("1.4.2")});
    // Exit code and message are checked together, since the code alone would not show that the
    // running update was the reason.
    EXPECT_EQ(run.exitCode, 15) << run.output << run.error;
    EXPECT_NE(run.error.find("Firmware update already in progress"), std::string::npos) << run.error;
    // The flow is read once the program has ended, so it holds the entire conversation. Entries
    // are compared with code 00, so an opening request that the BMC refused would not count as an
    // update opened.
    const std::vector<std::string> flow = CommandFlow();
    EXPECT_EQ(std::count(flow.begin(), flow.end(), "20 15 -> 00"), 0); // no cancel
    EXPECT_EQ(std::count(flow.begin(), flow.end(), "20 10 -> 00"), 0); // no update opened
    EXPECT_TRUE(sim.Stop(5000));
}

#endif
