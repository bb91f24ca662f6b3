// Runs bmcsim in the background for end-to-end tests: start it with its
// options, wait until its pid file says it listens, stop it by its pid.
#pragma once
#include <string>
#include <vector>

class TSimProcess {
public:
    TSimProcess() = default;
    ~TSimProcess();
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    // Starts program with arguments (its output goes to logFile, or nowhere
    // when empty) and waits up to timeoutMs for pidFile to hold its pid.
    [[nodiscard]] bool Start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& pidFile, const std::string& logFile, int timeoutMs, std::string& error);
    // SIGTERM, then up to timeoutMs for it to end (SIGKILL after that).
    // True when it ended by itself with exit code 0.
    bool Stop(int timeoutMs);
    bool Running();
    int Pid() const { return pid; }

private:
    int pid = -1;
};
