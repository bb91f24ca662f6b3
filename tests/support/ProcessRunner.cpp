// fork/exec based process runner for the end-to-end tests. Output goes to
// temporary files so neither stream can block the child.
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
    unlink(name);
    if (!content.empty()) {
        ssize_t ignored = write(fd, content.data(), content.size());
        (void)ignored;
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

TProcessResult RunProcess(const TProcessRequest& request)
{
    TProcessResult result;
    const int inFd = TemporaryFd(request.input);
    const int outFd = TemporaryFd("");
    const int errFd = TemporaryFd("");

    const pid_t child = fork();
    if (child == 0) {
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0) _exit(126);
        for (const auto& variable : request.environment) setenv(variable.first.c_str(), variable.second.c_str(), 1);
        std::vector<char*> argv;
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
        if (time(nullptr) > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        if (request.whileRunning) request.whileRunning(static_cast<int>(child));
        usleep(2000);
    }
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.output = ReadWhole(outFd);
    result.error = ReadWhole(errFd);
    close(inFd);
    close(outFd);
    close(errFd);
    return result;
}

std::string BuildPath(const std::string& relative)
{
    return std::string(TARVIK_BUILD_DIR) + "/" + relative;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(TARVIK_SOURCE_DIR) + "/" + relative;
}

std::string ProgramPath()
{
    return BuildPath("bin/tarvikw32");
}
