// A real kcs update whose standard output is a pipe whose reader dies while
// the BMC flashes (an operator's "| tee" ended with Ctrl-C): the program
// does not die of the closed pipe, it polls on, resets the BMC, verifies and
// ends with success, and its log holds every line up to the final one. A run
// started with its console streams closed writes its log once, never the
// console's copy of it into the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

namespace {

// The program with its standard output on a pipe whose read end this test holds.
struct TPipedRun {
    // Stays -1 until Start has forked; Wait needs a Start that returned true.
    pid_t pid = -1;
    // The read end of the pipe. The struct has no destructor, so the test closes it, and does so
    // at the moment the reader is meant to die.
    int output = -1;

    // closedStreams: standard output (1) or output and error (2) closed instead.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
               const std::string& socket, const std::string& errorFile, int closedStreams = 0)
    {
        int ends[2];
        if (pipe(ends) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(ends[1], 1);
            const int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(error, 2);
            const int input = open("/dev/null", O_RDONLY);
            dup2(input, 0);
            // The child must give up its copy of the read end. Otherwise the program itself would
            // count as a reader, and its writes would not fail after the test closes its own.
            close(ends[0]);
            close(ends[1]);
            close(error);
            close(input);
            // A new file gets the lowest free descriptor, and 0 is taken by /dev/null. With 1
            // closed, the next file the program opens can become its "standard output"; that is
            // how console text could reach the log.
            if (closedStreams >= 1) close(1);
            if (closedStreams >= 2) close(2);
            // The test's own disposition must not decide the outcome.
            signal(SIGPIPE, SIG_DFL);
            // _exit skips the exit handlers and stdio buffers inherited from the test process, so
            // none of its output is written twice.
            if (chdir(folder.c_str()) != 0) _exit(127);
            // Set after the fork, so the test's own environment stays as it is.
            setenv("TARVIK_BMCSIM_SOCKET", socket.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv failed, as it does not return otherwise.
            _exit(127);
        }
        // While the parent held a write end, read would never report the end of the output after
        // the program has ended.
        close(ends[1]);
        output = ends[0];
        return pid > 0;
    }

    // Reads until the text has come (true) or the time is up.
    bool ReadUntil(const std::string& text, std::string& seen, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline && seen.find(text) == std::string::npos) {
            pollfd ready = {output, POLLIN, 0};
            // Waiting at most 100 ms at a time lets the loop check the deadline even when the
            // program prints nothing.
            if (poll(&ready, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = read(output, buffer, sizeof buffer);
            // Zero means that the last write end is closed. The loop condition has just found the
            // text missing, so false is the right answer.
            if (got <= 0) return false;
            // The search runs over all that was read so far, so a text split between two reads is
            // found too.
            seen.append(buffer, static_cast<size_t>(got));
        }
        return seen.find(text) != std::string::npos;
    }

    // The exit status, or -1 after the time is up (the program is then killed).
    int Wait(int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // This is the raw status from waitpid, to be decoded with WIFEXITED and WEXITSTATUS:
            // on Linux, exit code 1 arrives as 256.
            if (waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        // Collects the killed child, so that no zombie stays behind.
        waitpid(pid, &status, 0);
        return -1;
    }
};

} // namespace

TEST(BrokenPipeRun, AReaderThatDiesWhileTheBmcFlashesDoesNotEndTheUpdate)
{
    if (ProgramIsWindowsUnderWine())
        GTEST_SKIP() << "a Windows program gets no SIGPIPE; its pipe here is wine's, not the program's";
    TTemporaryFolder folder;
    MakeFolders(folder.File("bin"));
    // The program runs in the folder's bin and finds its transport library at ../Bindery.
    std::filesystem::create_directory_symlink(BuildPath("sim/Bindery"), folder.File("Bindery"));
    TSimProcess simulator;
    std::string error;
    // Flashing takes three seconds, which leaves time to close the pipe between the first status
    // line and the end.
    ASSERT_TRUE(
        simulator.Start(BuildPath("sim/bin/bmcsim"),
                        {"--socket", folder.File("sim.sock"), "--pid-file", folder.File("sim.pid"), "--ready-time-ms",
                         "200", "--flash-time-ms", "3000", "--reset-time-ms", "1000", "--firmware-version", "1.0.0"},
                        folder.File("sim.pid"), folder.File("sim.log"), 5000, error))
        << error;
    const std::string image = folder.File("bin/fw.bin");
    TProcessRequest make;
    make.program = BuildPath("bin/tarvikimg");
    make.arguments = {"-o", image, "--fw-version", "2.5.7", "--partition", "size=60000,seed=7"};
    ASSERT_EQ(RunProcess(make).exitCode, 0);
    WriteTextFile(folder.File("bin/tarvik.cfg"), "FwRebootWaitingTime = 6\nFwUpdateWaitingTime = 20\n"
                                                 "IPMICommandRetry = 1\nFirmwareUpdateRetry = 1\n");
    const std::string log = folder.File("run.log");

    TPipedRun run;
    ASSERT_TRUE(run.Start(BuildPath("sim/bin/tarvikw32"), {"-mode=kcs", "-i=" + image, "-l=" + log}, folder.File("bin"),
                          folder.File("sim.sock"), folder.File("stderr.txt")));
    std::string seen;
    // Kept and asserted only after Wait: a failed assertion here would leave the test with the
    // pipe open and the program still running.
    const bool flashing = run.ReadUntil("\r   Firmware update status: ", seen, 40);
    close(run.output); // the reader dies
    const int status = run.Wait(50);
    ASSERT_TRUE(flashing) << seen;
    // Has to come before the macros below, since -1 is no status that they could decode.
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadTextFile(folder.File("stderr.txt"));
    // Confirms the setup: had the success line already come through the pipe, the rest of the run
    // would not have been tested without a reader.
    EXPECT_EQ(seen.find("Firmware update successful"), std::string::npos) << "the reader was gone before the end";
    const std::string logged = ReadTextFile(log);
    EXPECT_NE(logged.find("\n   Firmware update successful \n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Firmware Version            2.5"), std::string::npos) << logged;
    EXPECT_TRUE(simulator.Stop(5000));
}

TEST(BrokenPipeRun, ClosedConsoleStreamsNeverWriteIntoTheLog)
{
    if (ProgramIsWindowsUnderWine()) GTEST_SKIP() << "POSIX descriptors: a Windows program has none to reuse";
    TTemporaryFolder folder;
    MakeFolders(folder.File("bin"));
    std::filesystem::create_directory_symlink(BuildPath("sim/Bindery"), folder.File("Bindery"));
    TSimProcess simulator;
    std::string error;
    ASSERT_TRUE(simulator.Start(
        BuildPath("sim/bin/bmcsim"),
        {"--socket", folder.File("sim.sock"), "--pid-file", folder.File("sim.pid"), "--firmware-version", "1.0.0"},
        folder.File("sim.pid"), folder.File("sim.log"), 5000, error))
        << error;
    const std::string image = folder.File("bin/fw.bin");
    TProcessRequest make;
    make.program = BuildPath("bin/tarvikimg");
    make.arguments = {"-o", image, "--fw-version", "2.5.7", "--partition", "size=60000,seed=7"};
    ASSERT_EQ(RunProcess(make).exitCode, 0);
    // 1 closes standard output only, 2 closes standard error as well. Each pass has its own log,
    // so the rows of one cannot count for the other.
    for (const int closed : {1, 2}) {
        const std::string log = folder.File("run" + std::to_string(closed) + ".log");
        TPipedRun run;
        ASSERT_TRUE(run.Start(BuildPath("sim/bin/tarvikw32"), {"-r", "-mode=kcs", "-i=" + image, "-l=" + log},
                              folder.File("bin"), folder.File("sim.sock"), folder.File("stderr.txt"), closed));
        close(run.output);
        const int status = run.Wait(30);
        ASSERT_TRUE(WIFEXITED(status)) << closed << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << closed;
        const std::string logged = ReadTextFile(log);
        // The BMC's version row, which the revision table prints once. The heading does not match,
        // as its "Firmware Version" is followed by blanks and "Current".
        const std::string row = "Firmware Version            1.0";
        const size_t first = logged.find(row);
        ASSERT_NE(first, std::string::npos) << closed << ": " << logged;
        // Searches on behind the first match; a second one would be the console's copy of the
        // table.
        EXPECT_EQ(logged.find(row, first + row.size()), std::string::npos) << closed << ": twice in\n" << logged;
    }
    EXPECT_TRUE(simulator.Stop(5000));
}
