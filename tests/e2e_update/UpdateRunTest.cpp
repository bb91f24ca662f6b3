// Real runs of the program from the simulator's tree against a background
// bmcsim with short timings: a kcs update with either command set (the
// happy path with its whole command flow, run only here) and its main failure, and remote updates from tftp, ftp and
// http servers on the loopback interface, also with a lost answer to a command that changes the BMC. Each run has a
// folder, a simulator and servers of its own, so the cases can run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ServerFixtures.h"
#include "TSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

namespace {

// Short waits: first reboot check after 5 s, one retry, two request attempts.
const char* const ShortTimings = "FwRebootWaitingTime = 6\n"
                                 "FwUpdateWaitingTime = 20\n"
                                 "PhaseOneWaitingTime = 10\n"
                                 "PhaseTwoWaitingTime = 10\n"
                                 "IPMICommandRetry = 1\n"
                                 "FirmwareUpdateRetry = 1\n";

size_t CountOf(const std::string& haystack, const std::string& text)
{
    size_t count = 0;
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++count;
    return count;
}

class TUpdateRun {
public:
    TUpdateRun()
    {
        MakeFolders(folder.File("bin"));
        MakeFolders(folder.File("served"));
        // The program finds its transport library at ../Bindery from its working folder.
        std::filesystem::create_directory_symlink(TreePathUnderTest("sim/Bindery"), folder.File("Bindery"));
    }
    ~TUpdateRun() { simulator.Stop(5000); }

    bool StartSimulator(const std::vector<std::string>& extra)
    {
        std::vector<std::string> arguments = {"--socket",           Socket(),
                                              "--pid-file",         folder.File("sim.pid"),
                                              "--trace-file",       folder.File("trace.txt"),
                                              "--ready-time-ms",    "200",
                                              "--flash-time-ms",    "2000",
                                              "--reset-time-ms",    "1000",
                                              "--firmware-version", "1.0.0"};
        const std::vector<std::string> listen = SimulatorListenArguments(PortFile());
        arguments.insert(arguments.end(), listen.begin(), listen.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::string error;
        const bool started = simulator.Start(BuildPath("sim/bin/bmcsim"), arguments, folder.File("sim.pid"),
                                             folder.File("sim.log"), 5000, error);
        if (!started) ADD_FAILURE() << "bmcsim: " << error;
        return started;
    }

    // An image with firmware 2.5.7 written by the image tool.
    std::string WriteImage(const std::string& folderName)
    {
        const std::string path = folder.File(folderName + "/fw.bin");
        TProcessRequest request;
        request.program = BuildPath("bin/tarvikimg");
        request.arguments = {"-o", path, "--fw-version", "2.5.7", "--partition", "size=60000,seed=7"};
        const TProcessResult result = RunProcess(request);
        EXPECT_EQ(result.exitCode, 0) << result.error;
        return path;
    }

    void WriteConfiguration(const std::string& path, const std::string& extra = "")
    {
        WriteTextFile(path, std::string(ShortTimings) + extra);
    }

    TProcessResult Run(const std::vector<std::string>& arguments,
                       const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        TProcessRequest request;
        request.program = SimProgramPath();
        request.arguments = arguments;
        request.workingDirectory = folder.File("bin");
        request.environment = SimulatorEnvironment(Socket(), PortFile());
        request.environment.push_back({"TARVIK_SYSROOT", Sysroot()});
        request.environment.push_back({"TARVIK_RESULT_FILE", RecordFile()});
        request.environment.insert(request.environment.end(), environment.begin(), environment.end());
        request.timeoutSeconds = 55;
        return RunProcess(request);
    }

    // Command bytes (hex) of the requests that bmcsim served, in order.
    std::vector<std::string> TracedCommands() const
    {
        std::vector<std::string> commands;
        std::ifstream trace(folder.File("trace.txt"));
        std::string line;
        while (std::getline(trace, line)) {
            std::istringstream fields(line);
            std::string time, netFnLun, command;
            fields >> time >> netFnLun >> command;
            commands.push_back(netFnLun + "/" + command);
        }
        return commands;
    }

    // The served commands as "NETFNLUN CMD -> CC", repeats of the same line
    // folded into one.
    std::vector<std::string> CommandFlow() const
    {
        std::vector<std::string> flow;
        std::ifstream trace(folder.File("trace.txt"));
        for (std::string line; std::getline(trace, line);) {
            std::istringstream fields(line);
            std::string time, netFnLun, command, request, arrow, code;
            fields >> time >> netFnLun >> command >> request >> arrow >> code;
            const std::string entry = netFnLun + " " + command + " -> " + code;
            if (flow.empty() || flow.back() != entry) flow.push_back(entry);
        }
        return flow;
    }

    // How often a command appears as a run of consecutive requests.
    size_t RunsOf(const std::string& command) const
    {
        size_t runs = 0;
        std::string previous;
        for (const std::string& traced : TracedCommands()) {
            if (traced == command && previous != command) ++runs;
            previous = traced;
        }
        return runs;
    }

    // Stops bmcsim, which then writes its counts file (--counts-file
    // CountsFile()), and gives the line of one command ("20 20"): how often
    // it was executed, repeated and left unanswered.
    std::string StopAndCount(const std::string& netFnLunAndCommand)
    {
        simulator.Stop(5000);
        std::ifstream counts(CountsFile());
        for (std::string line; std::getline(counts, line);)
            if (line.rfind(netFnLunAndCommand + " ", 0) == 0) return line;
        return "";
    }

    std::string CountsFile() const { return folder.File("counts.txt"); }
    const TTemporaryFolder& Folder() const { return folder; }
    std::string Socket() const { return folder.File("sim.sock"); }
    std::string PortFile() const { return folder.File("sim.port"); }
    // The result record of the last run; empty when none was written.
    std::string RecordFile() const { return folder.File("record.json"); }
    std::string Record() const { return FileExists(RecordFile()) ? ReadTextFile(RecordFile()) : ""; }
    // Where bmcsim --sysroot presents its scratchpad disk to the program.
    std::string Sysroot() const { return folder.File("sysroot"); }

private:
    TTemporaryFolder folder;
    TSimProcess simulator;
};

// POSIX keeps only the low 8 bits of an exit code (the flag of a result
// shows in the final report's lines instead); a Windows parent sees it all.
int ExitCodeOf(uint32_t result)
{
    return ExitCodeFor(result);
}

const char* const Success = "\n   Firmware update successful \n";
const char* const PhaseTwo = "20/11";
const char* const InitRemote = "20/17";
const char* const Retrieve = "20/19";
const char* const Cancel = "20/15";
const char* const Reset = "B8/CC";

// The after-update table's version row for the BMC's and the image's version.
std::string AfterUpdateRow(const char* device, const char* image)
{
    char row[128];
    snprintf(row, sizeof row, "   %-28s%-16s%-14s\n", "Firmware Version", device, image);
    return row;
}

} // namespace

TEST(KcsUpdateRun, PhaseCommandsFlashTheImage)
{
    TUpdateRun run;
    ASSERT_TRUE(run.StartSimulator({}));
    const std::string image = run.WriteImage("bin");
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg")); // the working folder's file
    const TProcessResult result = run.Run({"-mode=kcs", "-i=" + image});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_NE(result.output.find("\r   File transfer status: 100 percent"), std::string::npos);
    EXPECT_NE(result.output.find(AfterUpdateRow("2.5", "2.5")), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output, Success), 1u);
    EXPECT_EQ(result.error, "");
    EXPECT_GT(run.RunsOf(PhaseTwo), 0u);
    EXPECT_EQ(run.RunsOf(InitRemote), 0u);
    EXPECT_EQ(run.RunsOf(Reset), 1u);
    EXPECT_NE(run.Record().find(
                  "{\"result\": 0, \"base\": 0, \"flags\": 0, \"text\": \"\", \"reason\": \"\", \"type\": \"kcs\", "
                  "\"interface\": \"KCS\", \"address\": null, \"version_before\": \"1.0.0\", "
                  "\"version_after\": \"2.5.7\", \"image_version\": \"2.5.7\", \"started\": \"20"),
              std::string::npos)
        << run.Record();
    EXPECT_NE(run.Record().find("\"flashed\": true}\n"), std::string::npos) << run.Record();

    const std::vector<std::string> expected{
        "20 13 -> 00", // versions and board type
        "20 23 -> 00", // time-out value set (a configuration file was read)
        "20 22 -> 00", // time-out value read
        "20 12 -> 86", // nothing open
        "20 10 -> 00", // Phase 1 opens
        "20 10 -> 81", // ... and is ready (0xC0 answers before, folded away or not)
        "20 11 -> 00", // image pieces
        "20 21 -> 00", // Phase 3
        "20 12 -> 00", // flashing status
        "B8 CC -> 00", // graceful reset
        "20 13 -> --", // unreachable while resetting (maybe)
        "20 13 -> 00", // back with the new version
    };
    std::vector<std::string> flow = run.CommandFlow();
    // Lines that may or may not show depending on timing.
    flow.erase(std::remove(flow.begin(), flow.end(), "20 10 -> C0"), flow.end());
    std::vector<std::string> wanted = expected;
    if (std::find(flow.begin(), flow.end(), "20 13 -> --") == flow.end())
        wanted.erase(std::find(wanted.begin(), wanted.end(), "20 13 -> --"));
    EXPECT_EQ(flow, wanted);

    // The BMC now runs the image's version.
    const TProcessResult revision = run.Run({"-r", "-mode=kcs", "-i=" + image});
    EXPECT_EQ(revision.exitCode, 0) << revision.output << revision.error;
    EXPECT_NE(revision.output.find("Firmware Version            2.5          2.5"), std::string::npos)
        << revision.output;
}

TEST(KcsUpdateRun, IntegratedCommandsFlashTheImage)
{
    TUpdateRun run;
    ASSERT_TRUE(run.StartSimulator({}));
    const std::string image = run.WriteImage("bin");
    const std::string configuration = run.Folder().File("short.cfg");
    run.WriteConfiguration(configuration, "ClearPrivateStorage = yes\n");
    const TProcessResult result = run.Run({"-mode=kcs", "-cmdver=1", "-i=" + image, "-cfg=" + configuration});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_NE(result.output.find(AfterUpdateRow("2.5", "2.5")), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output, Success), 1u);
    EXPECT_EQ(run.RunsOf(InitRemote), 1u);
    EXPECT_GT(run.RunsOf(Retrieve), 0u);
    EXPECT_EQ(run.RunsOf(PhaseTwo), 0u);
    EXPECT_EQ(run.RunsOf("20/16"), 1u) << "private storage cleared once";
}

TEST(KcsUpdateRun, StuckFlashingIsCancelledWithoutRetry)
{
    TUpdateRun run;
    ASSERT_TRUE(run.StartSimulator({"--fault", "stuck:60"}));
    const std::string image = run.WriteImage("bin");
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"), "FwUpdateWaitingTime = 4\n");
    const TProcessResult result = run.Run({"-mode=kcs", "-i=" + image});
    EXPECT_EQ(result.exitCode, ExitCodeOf(534)) << result.output << result.error;
    EXPECT_EQ(result.error, "   Get Firmware Update Status Failed\n   Timeout Limit Reached\n");
    EXPECT_NE(result.output.find("   Firmware update failed \n"), std::string::npos);
    EXPECT_NE(result.output.find("\n   Firmware update canceled. \n"), std::string::npos);
    EXPECT_EQ(result.output.find("successful"), std::string::npos);
    EXPECT_EQ(run.RunsOf("20/10"), 1u) << "one attempt only";
    EXPECT_EQ(run.RunsOf(Cancel), 1u);
    EXPECT_EQ(run.RunsOf(Reset), 0u);
}

TEST(KcsUpdateRun, OldVersionAfterTheResetIsNoSuccess)
{
    TUpdateRun run;
    ASSERT_TRUE(run.StartSimulator({"--fault", "old-version"}));
    const std::string image = run.WriteImage("bin");
    // One attempt, a short wait after the reset.
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"),
                           "FirmwareUpdateRetry = 0\nPostFwRebootWaitingTime = 1\n");
    const TProcessResult result = run.Run({"-mode=kcs", "-i=" + image});
    EXPECT_EQ(result.exitCode, 1) << result.output << result.error;
    EXPECT_EQ(result.error, "   Failed\n");
    EXPECT_NE(result.output.find(AfterUpdateRow("1.0", "2.5")), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("   Current Firmware version and Image Firmware version are not the same!!\n"),
              std::string::npos);
    EXPECT_NE(result.output.find("\n   Retry limit of firmware update is reached \n"), std::string::npos);
    EXPECT_EQ(result.output.find("successful"), std::string::npos);
    // The reset after flashing, and the one that leaves the BMC clean.
    EXPECT_EQ(run.RunsOf(Reset), 2u);
    EXPECT_EQ(run.RunsOf(Cancel), 0u) << "flashing was complete: nothing to cancel";
    // The record shows the version read after the reset: the old one.
    EXPECT_NE(run.Record().find("\"result\": 1, \"base\": 1, \"flags\": 0, \"text\": \"Failed\""), std::string::npos)
        << run.Record();
    EXPECT_NE(run.Record().find("\"version_before\": \"1.0.0\", \"version_after\": \"1.0.0\", "
                                "\"image_version\": \"2.5.7\""),
              std::string::npos)
        << run.Record();
    EXPECT_NE(run.Record().find("\"flashed\": true}"), std::string::npos) << run.Record();
}

namespace {

struct TRemoteRun {
    TTestServerKind kind;
    std::vector<std::string> options;
    bool forcedReboot;
};

void RunRemoteUpdate(const TRemoteRun& remote)
{
    std::string reason;
    if (!TestServerAvailable(remote.kind, reason)) GTEST_SKIP() << reason;
    TUpdateRun run;
    run.WriteImage("served");
    TTestServerSettings settings;
    settings.kind = remote.kind;
    settings.folder = run.Folder().File("served");
    TTestServer server;
    ASSERT_TRUE(server.Start(settings, reason)) << reason;
    ASSERT_TRUE(run.StartSimulator({}));
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"));
    std::vector<std::string> arguments = {"-mode=remote", "-uri=" + server.Uri("/fw.bin"), "-D=0"};
    arguments.insert(arguments.end(), remote.options.begin(), remote.options.end());
    const TProcessResult result = run.Run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_NE(result.output.find("\n   Uploading Firmware Image OK!\n"), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output, "\r\n   Firmware update successful \n"), 1u) << result.output;
    EXPECT_EQ(CountOf(result.output, "   Please manually reboot the BMC to take effect \n"),
              remote.forcedReboot ? 0u : 1u);
    char row[96];
    snprintf(row, sizeof row, "   %-28s%-16s\n", "Firmware Version", remote.forcedReboot ? "2.5" : "1.0");
    EXPECT_NE(result.output.find(row), std::string::npos) << result.output;
    EXPECT_EQ(run.RunsOf(Reset), remote.forcedReboot ? 1u : 0u);
    EXPECT_EQ(run.RunsOf(InitRemote), 1u);
}

} // namespace

TEST(RemoteUpdateRun, FetchedOverTftp)
{
    RunRemoteUpdate({TTestServerKind::tftp, {}, false});
}

TEST(RemoteUpdateRun, FetchedOverFtpWithIntegratedCommandVersion)
{
    RunRemoteUpdate({TTestServerKind::ftp, {"-cmdver=1"}, false});
}

TEST(RemoteUpdateRun, FetchedOverHttpAndRebooted)
{
    RunRemoteUpdate({TTestServerKind::http, {"-F"}, true});
}

TEST(RemoteUpdateRun, MissingImageFailsEveryAttempt)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::http, reason)) GTEST_SKIP() << reason;
    TUpdateRun run;
    TTestServerSettings settings;
    settings.kind = TTestServerKind::http;
    settings.folder = run.Folder().File("served");
    TTestServer server;
    ASSERT_TRUE(server.Start(settings, reason)) << reason;
    ASSERT_TRUE(run.StartSimulator({}));
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"));
    const TProcessResult result = run.Run({"-mode=remote", "-uri=" + server.Uri("/none.bin"), "-R=0", "-D=0"});
    EXPECT_EQ(result.exitCode, ExitCodeOf(280)) << result.output << result.error;
    // The first attempt's own report, then the run's.
    EXPECT_EQ(CountOf(result.error, "   Failed to Copy Firmware Image File\n   Retry Limit Reached\n"), 2u)
        << result.error;
    EXPECT_EQ(CountOf(result.error, "\n   Retrieving Firmware Image Failed!\n"), 2u);
    EXPECT_NE(result.output.find("   Firmware Update retry 1 \n"), std::string::npos);
    EXPECT_NE(result.output.find("\n   Retry limit of firmware update is reached \n"), std::string::npos);
    EXPECT_EQ(run.RunsOf(InitRemote), 2u);
    EXPECT_EQ(run.RunsOf(Cancel), 2u);
    EXPECT_EQ(result.output.find("successful"), std::string::npos);
}

// A remote update whose command that changes the BMC lost its answer: the
// BMC executed it, so it is not sent again; the update goes on from what
// the BMC says next. Init and Retrieve fail their attempt, whose next one
// sends them again once each.
namespace {

struct TLostAnswerRun {
    const char* name;
    const char* fault;
    const char* countsKey;      // NETFNLUN CMD of the command that lost its answer
    const char* traceCommand;   // the same as traced ("20/20")
    bool everyAttemptSendsOnce; // executions equal the runs of the command in the trace
};

void PrintTo(const TLostAnswerRun& row, std::ostream* stream)
{
    *stream << row.name;
}

const TLostAnswerRun LostAnswerRuns[] = {
    {"UpdateFirmwareOnce", "lose:0x08:0x20:1", "20 20", "20/20", false},
    {"UpdateFirmwareEveryTime", "lose:0x08:0x20:0", "20 20", "20/20", false},
    {"InitOnce", "lose:0x08:0x17:1", "20 17", InitRemote, true},
    {"RetrieveOnce", "lose:0x08:0x19:1", "20 19", Retrieve, true},
};

class RemoteLostAnswer : public ::testing::TestWithParam<TLostAnswerRun> {};

} // namespace

TEST_P(RemoteLostAnswer, IsExecutedOncePerSendAndTheUpdateSucceeds)
{
    const TLostAnswerRun& row = GetParam();
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::http, reason)) GTEST_SKIP() << reason;
    TUpdateRun run;
    run.WriteImage("served");
    TTestServerSettings settings;
    settings.kind = TTestServerKind::http;
    settings.folder = run.Folder().File("served");
    TTestServer server;
    ASSERT_TRUE(server.Start(settings, reason)) << reason;
    ASSERT_TRUE(run.StartSimulator({"--counts-file", run.CountsFile(), "--fault", row.fault}));
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"));
    const TProcessResult result = run.Run({"-mode=remote", "-uri=" + server.Uri("/fw.bin"), "-D=0"});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(CountOf(result.output, "\r\n   Firmware update successful \n"), 1u) << result.output;
    const size_t runs = run.RunsOf(row.traceCommand);
    const std::string counts = run.StopAndCount(row.countsKey);
    const size_t sends = row.everyAttemptSendsOnce ? runs : 1;
    EXPECT_EQ(counts, std::string(row.countsKey) + " executed " + std::to_string(sends) + " repeated 0 unanswered 0")
        << result.output;
    if (!row.everyAttemptSendsOnce) {
        EXPECT_EQ(run.RunsOf(Cancel), 0u) << "the BMC flashed: nothing to cancel";
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RemoteLostAnswer, ::testing::ValuesIn(LostAnswerRuns),
                         [](const ::testing::TestParamInfo<TLostAnswerRun>& info) { return info.param.name; });

// Usb updates: bmcsim presents its scratchpad disk under the run's sysroot,
// where the program's Linux provider finds it, as on a machine with an
// automounter.
namespace {

const char* const UsbTimings = "ImageTransferWaitingTime = 1\nPostFwRebootWaitingTime = 1\n";

std::vector<std::string> UsbSimulator(std::vector<std::string> faults, const TUpdateRun& run)
{
    std::vector<std::string> arguments = {"--sysroot", run.Sysroot()};
    for (const std::string& fault : faults) {
        arguments.push_back("--fault");
        arguments.push_back(fault);
    }
    return arguments;
}

} // namespace

TEST(UsbUpdateRun, DefaultTypeCopiesOntoTheDiskAndFlashes)
{
    TUpdateRun run;
    MakeFolders(run.Sysroot());
    ASSERT_TRUE(run.StartSimulator(UsbSimulator({"disk-leftovers"}, run)));
    const std::string image = run.WriteImage("bin");
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"), UsbTimings); // read: the default type is usb
    const TProcessResult result = run.Run({"-i=" + image});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_NE(result.output.find("\nUpdate firmware from USB device\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\r   Detecting USB Device ... OK \n"), std::string::npos);
    EXPECT_NE(result.output.find("\n   Uploading Firmware Image OK!\n"), std::string::npos);
    EXPECT_NE(result.output.find(AfterUpdateRow("2.5", "2.5")), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output, Success), 1u);
    EXPECT_EQ(result.error, "");
    EXPECT_GT(run.RunsOf(PhaseTwo), 0u);
    EXPECT_EQ(run.RunsOf(Reset), 1u);
    EXPECT_EQ(ReadTextFile(run.Sysroot() + "/proc/self/mountinfo").find("bmc-scratchpad"), std::string::npos)
        << "the disk goes at the reset";
}

TEST(UsbUpdateRun, IntegratedCommandsFindALateDisk)
{
    TUpdateRun run;
    MakeFolders(run.Sysroot());
    ASSERT_TRUE(run.StartSimulator(UsbSimulator({"disk-late:1500"}, run)));
    const std::string image = run.WriteImage("bin");
    const std::string configuration = run.Folder().File("short.cfg");
    run.WriteConfiguration(configuration, UsbTimings);
    const TProcessResult result = run.Run({"-mode=usb", "-cmdver=1", "-i=" + image, "-cfg=" + configuration});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(CountOf(result.output, Success), 1u);
    EXPECT_EQ(run.RunsOf(InitRemote), 1u);
    EXPECT_GT(run.RunsOf(Retrieve), 0u);
    EXPECT_EQ(run.RunsOf(PhaseTwo), 0u);
}

TEST(UsbUpdateRun, DiskThatNeverComesEndsWith279)
{
    TUpdateRun run;
    MakeFolders(run.Sysroot());
    ASSERT_TRUE(run.StartSimulator(UsbSimulator({"disk-never"}, run)));
    const std::string image = run.WriteImage("bin");
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"),
                           std::string(UsbTimings) + "USBDeviceSearchingRetry = 1\nFirmwareUpdateRetry = 0\n");
    const TProcessResult result = run.Run({"-mode=usb", "-i=" + image});
    EXPECT_EQ(result.exitCode, ExitCodeOf(279)) << result.output << result.error;
    EXPECT_EQ(result.error,
              "   USB Device is not found\n   Detect Virtual USB Device Failed\n   Retry Limit Reached\n");
    EXPECT_NE(result.output.find("\n   Firmware update canceled. \n"), std::string::npos);
    EXPECT_EQ(run.RunsOf(Cancel), 1u);
}

TEST(UsbUpdateRun, CopyThatCannotSucceedEndsWith280)
{
    TUpdateRun run;
    MakeFolders(run.Sysroot());
    ASSERT_TRUE(run.StartSimulator(UsbSimulator({"disk-copy-fails"}, run)));
    const std::string image = run.WriteImage("bin");
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"), std::string(UsbTimings) + "FirmwareUpdateRetry = 0\n");
    const TProcessResult result = run.Run({"-i=" + image});
    EXPECT_EQ(result.exitCode, ExitCodeOf(280)) << result.output << result.error;
    // The system's reason for the last copy stands right before the report.
    EXPECT_EQ(result.error, "\n   Uploading Firmware Image Failed!\n   System reason: Is a directory\n"
                            "   Failed to Copy Firmware Image File\n   Retry Limit Reached\n");
    EXPECT_NE(run.Record().find("\"reason\": \"System reason: Is a directory\""), std::string::npos) << run.Record();
    EXPECT_NE(result.output.find("\r   Uploading Firmware Image ... retry 5"), std::string::npos);
    EXPECT_EQ(run.RunsOf("20/21"), 0u) << "never told to flash";
}

// Usb updates of the Windows program under wine onto a drive letter. Wine's
// services learn the drive letters and their labels (a .windows-label file
// in the drive's folder) once, when they start, so scripts/build-windows.sh
// maps them before: TARVIK_WINE_SCRATCHPAD_DRIVE labelled scrtch and
// TARVIK_WINE_OTHER_DRIVE labelled backup. A test points its letter at the
// folder where bmcsim presents its disk; files go wherever the letter points
// at the time. Wine's WMI lists the drive with its size and label; what it
// cannot tell (the disk drive behind it: name, sectors, bus) comes from a
// description file named by TARVIK_INSTRUMENTATION.
namespace {

// The letter an environment variable names, pointed at a folder for the
// life of the object and then back where it pointed before.
class TWineDriveLetter {
public:
    TWineDriveLetter(const char* variable, const std::string& folder)
    {
        const char* letter = std::getenv(variable);
        const char* prefix = std::getenv("WINEPREFIX");
        if (!letter || strlen(letter) != 2 || letter[1] != ':' || !prefix || !*prefix) return;
        link = std::string(prefix) + "/dosdevices/" + static_cast<char>(tolower(letter[0])) + ":";
        std::error_code error;
        before = std::filesystem::read_symlink(link, error);
        if (error || !PointAt(folder)) {
            link.clear();
            return;
        }
        drive = std::string(1, static_cast<char>(toupper(letter[0]))) + ":";
    }
    ~TWineDriveLetter()
    {
        if (!drive.empty()) PointAt(before.string());
    }
    TWineDriveLetter(const TWineDriveLetter&) = delete;
    TWineDriveLetter& operator=(const TWineDriveLetter&) = delete;

    const std::string& Drive() const { return drive; } // empty: the letter is not there

private:
    // Replaced in one step, so the letter never names nothing.
    bool PointAt(const std::string& folder) const
    {
        const std::string next = link + ".next";
        std::error_code error;
        std::filesystem::remove(next, error);
        std::filesystem::create_directory_symlink(folder, next, error);
        if (!error) std::filesystem::rename(next, link, error);
        return !error;
    }

    std::string link;
    std::filesystem::path before;
    std::string drive;
};

// The BMC's disk as the disk drive behind the drive letter.
std::string DescribedUsbDisk(const std::string& drive)
{
    return "partition|" + drive + "|Disk #1, Partition #0\n" +
           "disk-drive|Disk #1, Partition #0|\\\\.\\PHYSICALDRIVE1|"
           "USBSTOR\\DISK&VEN_VELMORA&PROD_VIRTUAL_DISK&REV_1.00\\BMCSIM0001&0|USB|16384|512\n";
}

// The folder bmcsim presents its disk on.
std::string PresentedFolder(const TUpdateRun& run)
{
    const std::string folder = run.Sysroot() + "/media/bmc-scratchpad";
    MakeFolders(folder);
    return folder;
}

const char* const NoLetters = "needs the drive letters that scripts/build-windows.sh maps";

} // namespace

TEST(UsbUpdateUnderWine, CopiedOntoTheDriveLetterAndFlashed)
{
    if (!ProgramIsWindowsUnderWine()) GTEST_SKIP() << "the Windows program under wine only";
    TUpdateRun run;
    const TWineDriveLetter drive("TARVIK_WINE_SCRATCHPAD_DRIVE", PresentedFolder(run));
    if (drive.Drive().empty()) GTEST_SKIP() << NoLetters;
    const std::string description = run.Folder().File("machine.txt");
    WriteTextFile(description, DescribedUsbDisk(drive.Drive()));
    ASSERT_TRUE(run.StartSimulator(UsbSimulator({}, run)));
    const std::string image = run.WriteImage("bin");
    run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"), UsbTimings);
    const TProcessResult result =
        run.Run({"-i=" + image, "-debugmsg"}, {{"TARVIK_INSTRUMENTATION", WindowsPathOf(description)}});
    const std::string output = TextModeToLines(result.output, nullptr);
    EXPECT_EQ(result.exitCode, 0) << output << result.error;
    EXPECT_NE(output.find("       Expected volume name = scrtch, device volume name = scrtch\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("       Disk " + drive.Drive() + " is matched\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\n     Copy " + image + " to " + drive.Drive() + "\\zarn_fw.bin : "), std::string::npos)
        << output;
    EXPECT_NE(output.find("\n       _commit file to disk : OK\n"), std::string::npos);
    EXPECT_NE(output.find(AfterUpdateRow("2.5", "2.5")), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, Success), 1u);
    EXPECT_EQ(run.RunsOf(Reset), 1u);
}

TEST(UsbUpdateUnderWine, DriveThatIsNoScratchpadEndsWith279)
{
    if (!ProgramIsWindowsUnderWine()) GTEST_SKIP() << "the Windows program under wine only";
    const struct {
        const char* name;
        const char* letter;
        bool described;      // false: wine's WMI alone, which knows no disk drive behind the letter
        std::string printed; // after "Disk X: "
        std::string reason;  // why wine's WMI could not tell, after "Disk search failed: "
    } cases[] = {
        {"another label", "TARVIK_WINE_OTHER_DRIVE", true, "is not matched\n", ""},
        {"no disk drive known", "TARVIK_WINE_SCRATCHPAD_DRIVE", false, "is not a USB device.\n",
         "StdRegProv.GetBinaryValue gives no mounted-device value for "},
    };
    for (const auto& row : cases) {
        TUpdateRun run;
        const TWineDriveLetter drive(row.letter, PresentedFolder(run));
        if (drive.Drive().empty()) GTEST_SKIP() << NoLetters;
        std::vector<std::pair<std::string, std::string>> environment;
        if (row.described) {
            const std::string description = run.Folder().File("machine.txt");
            WriteTextFile(description, DescribedUsbDisk(drive.Drive()));
            environment.push_back({"TARVIK_INSTRUMENTATION", WindowsPathOf(description)});
        }
        ASSERT_TRUE(run.StartSimulator(UsbSimulator({}, run)));
        const std::string image = run.WriteImage("bin");
        run.WriteConfiguration(run.Folder().File("bin/tarvik.cfg"),
                               std::string(UsbTimings) + "USBDeviceSearchingRetry = 0\nFirmwareUpdateRetry = 0\n");
        const TProcessResult result = run.Run({"-i=" + image, "-debugmsg"}, environment);
        const std::string output = TextModeToLines(result.output, nullptr);
        EXPECT_EQ(result.exitCode, ExitCodeOf(279)) << row.name << output << result.error;
        EXPECT_NE(output.find("       Disk " + drive.Drive() + " " + row.printed), std::string::npos)
            << row.name << output;
        if (!row.reason.empty()) {
            EXPECT_NE(output.find("       Disk search failed: " + row.reason + drive.Drive() + "\n"), std::string::npos)
                << row.name << output;
        }
        EXPECT_NE(TextModeToLines(result.error, nullptr).find("   Detect Virtual USB Device Failed\n"),
                  std::string::npos)
            << row.name << result.error;
        EXPECT_EQ(run.RunsOf("20/21"), 0u) << row.name << ": never told to flash";
    }
}
