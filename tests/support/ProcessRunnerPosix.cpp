// fork/exec based process runner for the end-to-end tests. Output goes to
// temporary files so neither stream can block the child. A Windows .exe
// runs under wine inside "cmd /c", which then writes the whole exit code
// after a marker on standard error.
#include "support/ProcessRunner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/TestFiles.h"

namespace {

// Runs a program in a forked child whose standard streams are temporary files, and reads those
// files back once the child has ended. RunProcess opens the files, forks, polls for the exit or
// the timeout and collects the result. For a Windows program, WineCommandLine wraps the call, and
// TakeWindowsExitCode then replaces the shell's own exit code with the echoed one.
std::string ReadWhole(int fd)
{
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(count));
    return text;
}

int TemporaryFd(const std::string& content)
{
    char name[] = "/tmp/tarvik-proc-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    // The file lives on through its descriptor and vanishes with the last close, even if the test
    // process dies.
    unlink(name);
    if (!content.empty()) {
        ssize_t ignored = write(fd, content.data(), content.size());
        (void)ignored;
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

const std::string ExitCodeMarker = "TARVIK-WINDOWS-EXIT-CODE=";

bool IsWindowsProgram(const std::string& program)
{
    return program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
}

// wine cmd /c PROGRAM ARGUMENTS & echo MARKER%ERRORLEVEL% 1>&2
std::vector<std::string> WineCommandLine(const TProcessRequest& request)
{
    std::vector<std::string> words = {"wine", "cmd", "/c", WindowsPathOf(request.program)};
    words.insert(words.end(), request.arguments.begin(), request.arguments.end());
    words.insert(words.end(), {"&", "echo", ExitCodeMarker + "%ERRORLEVEL%", "1>&2"});
    return words;
}

// Takes the shell's exit code line off standard error and reads it.
void TakeWindowsExitCode(TProcessResult& result, bool merged)
{
    std::string& stream = merged ? result.output : result.error;
    const size_t marker = stream.rfind(ExitCodeMarker);
    if (marker == std::string::npos) {
        // The shell never got as far as its echo, so its own exit code is not passed off as the
        // program's.
        result.exitCode = -1;
        return;
    }
    // Goes through an unsigned long to hold all 32 bits: 4294967295 ends up as -1 in the int.
    result.exitCode = static_cast<int>(strtoul(stream.c_str() + marker + ExitCodeMarker.size(), nullptr, 10));
    // Cut before the conversion below, so the shell's own line end is not counted in
    // bareLineFeeds.
    stream.erase(marker);
    size_t bareInError = 0;
    result.output = TextModeToLines(result.output, &result.bareLineFeeds);
    result.error = TextModeToLines(result.error, &bareInError);
    result.bareLineFeeds += bareInError;
}

} // namespace

TProcessResult RunProcess(const TProcessRequest& request)
{
    TProcessResult result;
    const int inFd = TemporaryFd(request.input);
    const int outFd = TemporaryFd("");
    const int errFd = TemporaryFd("");

    const bool windows = IsWindowsProgram(request.program);
    const std::vector<std::string> wineWords = windows ? WineCommandLine(request) : std::vector<std::string>();

    const pid_t child = fork();
    if (child == 0) {
        dup2(inFd, 0);
        dup2(outFd, 1);
        // Merged streams share one file offset, so the two kinds of text follow each other in the
        // order written instead of overwriting one another.
        dup2(request.mergeStreams ? outFd : errFd, 2);
        // _exit leaves the stdio buffers and exit handlers copied from the parent alone. 126 tells
        // a missing folder from 127, a program that could not be started.
        if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0) _exit(126);
        for (const auto& variable : request.environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
        std::vector<char*> argv;
        if (windows) {
            for (const std::string& word : wineWords) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            execvp("wine", argv.data());
            _exit(127);
        }
        argv.push_back(const_cast<char*>(request.program.c_str()));
        for (const std::string& argument : request.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(request.program.c_str(), argv.data());
        _exit(127);
    }

    int status = 0;
    const time_t deadline = time(nullptr) + request.timeoutSeconds;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        // Whole seconds, compared with >, so the child gets its full timeout and up to about one
        // second more.
        if (time(nullptr) > deadline) {
            kill(child, SIGKILL);
            // Reaps the killed child, so no zombie stays behind and its output is complete before
            // it is read.
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        if (request.whileRunning) request.whileRunning(static_cast<int>(child));
        usleep(2000);
    }
    // A child ended by a signal keeps the -1 that TProcessResult starts with.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.output = ReadWhole(outFd);
    result.error = ReadWhole(errFd);
    if (windows && !result.timedOut) TakeWindowsExitCode(result, request.mergeStreams);
    close(inFd);
    close(outFd);
    close(errFd);
    return result;
}
