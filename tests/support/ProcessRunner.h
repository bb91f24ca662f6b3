// Runs a program as a user would: arguments, working folder, standard input
// and environment in; standard output, standard error and exit code out.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TProcessResult {
    std::string output;
    std::string error;
    int exitCode = -1;   // -1 when it did not exit normally
    bool timedOut = false;
};

struct TProcessRequest {
    std::string program;
    std::vector<std::string> arguments;     // without the program itself
    std::string workingDirectory;           // empty: the current one
    std::string input;                      // fed to standard input
    std::vector<std::pair<std::string, std::string>> environment; // added/overridden
    int timeoutSeconds = 60;
    // Called every few milliseconds with the child's pid while it runs (to
    // signal it at the right moment, for instance).
    std::function<void(int pid)> whileRunning;
};

TProcessResult RunProcess(const TProcessRequest& request);

// Paths inside the build and source trees.
std::string BuildPath(const std::string& relative);
std::string SourcePath(const std::string& relative);
// The program, as started from build/bin.
std::string ProgramPath();
