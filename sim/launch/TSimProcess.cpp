// fork/exec, pid-file wait and signal-based stop of a background bmcsim.
#include "TSimProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Start forks and execs the program, then polls every 20 ms until the pid file holds the child's
// pid, the child ends or time runs out. Running and Stop both reap the child with waitpid and set
// pid to -1, which marks that there is no child to signal or wait for.
bool PidFileNames(const std::string& path, int pid)
{
    std::ifstream file(path);
    long written = 0;
    return file && (file >> written) && written == pid;
}

void Pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

TSimProcess::~TSimProcess()
{
    Stop(3000);
}

bool TSimProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& pidFile, const std::string& logFile, int timeoutMs, std::string& error)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    ::unlink(pidFile.c_str());
    // With the old file unlinked first, a pid left from an earlier run cannot pass for this
    // child's.
    pid = ::fork();
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    if (pid == 0) {
        const int output = ::open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output >= 0) {
            ::dup2(output, 1);
            ::dup2(output, 2);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (PidFileNames(pidFile, pid)) return true;
        // Also catches a failed exec before the time-out, since the child then exits with 127.
        if (!Running()) {
            error = "bmcsim ended before it listened";
            return false;
        }
        Pause();
    }
    error = "bmcsim did not write its pid file in time";
    Stop(1000);
    return false;
}

bool TSimProcess::Running()
{
    if (pid <= 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
        // Once the child is reaped, its number may go to another process, which a later Stop must
        // not signal. That Stop returns false, whatever the exit code was.
        pid = -1;
        return false;
    }
    return true;
}

bool TSimProcess::Stop(int timeoutMs)
{
    if (pid <= 0) return false;
    ::kill(pid, SIGTERM);
    int status = 0;
    // The <= gives one check even for a time-out of 0; 1000 gives up to 51 checks.
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            pid = -1;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        Pause();
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    pid = -1;
    return false;
}
