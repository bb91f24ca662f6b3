// Runs a program as a user would: arguments, working folder, standard input
// and environment in; standard output, standard error and exit code out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct TProcessResult {
    std::string output;
    std::string error;
    int exitCode = -1; // -1 when it did not exit normally
    bool timedOut = false;
    // Line feeds of the Windows program's console streams that came without
    // the carriage return of text mode (always 0 for a Linux program).
    size_t bareLineFeeds = 0;
};

struct TProcessRequest {
    std::string program;
    std::vector<std::string> arguments;                           // without the program itself
    std::string workingDirectory;                                 // empty: the current one
    std::string input;                                            // fed to standard input
    std::vector<std::pair<std::string, std::string>> environment; // added/overridden
    int timeoutSeconds = 60;
    bool mergeStreams = false; // standard error into standard output, as on a console
    // Called every few milliseconds with the child's pid while it runs (to
    // signal it at the right moment, for instance); POSIX runs only.
    std::function<void(int pid)> whileRunning;
};

// A Windows program (.exe) started from the Linux test build runs under
// wine through "cmd /c", so the exit code is the one a Windows parent
// process sees, and its CR LF line ends are turned into line feeds.
TProcessResult RunProcess(const TProcessRequest& request);

// Paths inside the build and source trees.
std::string BuildPath(const std::string& relative);
std::string SourcePath(const std::string& relative);

// The Windows build tree the program-running tests run against instead of
// this build (TARVIK_WINDOWS_BUILD); empty for this build.
std::string WindowsBuildUnderTest();
bool ProgramIsWindowsUnderWine();
// "tarvikw32" with the executable suffix of the program under test.
std::string ProgramFileName();
// A path inside the build tree under test (this one, or the Windows one).
std::string TreePathUnderTest(const std::string& relative);
// The program, as started from bin/ of the build under test.
std::string ProgramPath();
// The copy of the program beside the simulator's Bindery.
std::string SimProgramPath();
// How the program sees the path it was started by (its log's first word).
std::string ProgramPathAsSeen(const std::string& path);
// The Windows form of a Linux path under wine (drive Z: is the root).
std::string WindowsPathOf(const std::string& path);
// The exit code a parent process of the program under test sees for a
// run's 32-bit result.
int ExitCodeFor(uint32_t result);
// Text written by a Windows program in text mode, with its CR LF pairs as
// line feeds; counts the line feeds that had no carriage return.
std::string TextModeToLines(const std::string& text, size_t* bareLineFeeds);

// A text file the program under test wrote (its log), with the Windows
// program's CR LF pairs as line feeds; counts line feeds without CR there.
std::string ReadProgramTextFile(const std::string& path, size_t* bareLineFeeds = nullptr);

// bmcsim options that the program under test needs to reach the simulator:
// none for this build (the Unix socket), a loopback TCP listener whose port
// goes to portFile for the Windows program.
std::vector<std::string> SimulatorListenArguments(const std::string& portFile);
// The environment that points the program's simulator-backed library at a
// bmcsim started with those options.
std::vector<std::pair<std::string, std::string>> SimulatorEnvironment(const std::string& socket,
                                                                      const std::string& portFile);
