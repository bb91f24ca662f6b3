// Paths of the build under test and what a parent process sees of the
// program: shared by the process runners of both platforms. The Linux test
// build can be pointed at the Windows build (TARVIK_WINDOWS_BUILD), whose
// .exe then runs under wine through a Windows command shell.
#include "support/ProcessRunner.h"

#include <cstdlib>

#include "support/TestFiles.h"

std::string BuildPath(const std::string& relative)
{
    return std::string(TARVIK_BUILD_DIR) + "/" + relative;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(TARVIK_SOURCE_DIR) + "/" + relative;
}

std::string WindowsBuildUnderTest()
{
    const char* tree = std::getenv("TARVIK_WINDOWS_BUILD");
    return tree && *tree ? tree : "";
}

std::string ProgramFileName()
{
    return WindowsBuildUnderTest().empty() ? std::string("tarvikw32") + TARVIK_EXE_SUFFIX : "tarvikw32.exe";
}

std::string TreePathUnderTest(const std::string& relative)
{
    const std::string windows = WindowsBuildUnderTest();
    return windows.empty() ? BuildPath(relative) : windows + "/" + relative;
}

std::string ProgramPath()
{
    return TreePathUnderTest("bin/" + ProgramFileName());
}

std::string SimProgramPath()
{
    return TreePathUnderTest("sim/bin/" + ProgramFileName());
}

bool ProgramIsWindowsUnderWine()
{
    return !WindowsBuildUnderTest().empty();
}

std::string WindowsPathOf(const std::string& path)
{
    std::string converted = path;
    for (char& c : converted) {
        if (c == '/') c = '\\';
    }
    // wine maps the Linux root to drive Z:.
    return !path.empty() && path[0] == '/' ? "Z:" + converted : converted;
}

std::string ProgramPathAsSeen(const std::string& path)
{
    return ProgramIsWindowsUnderWine() ? WindowsPathOf(path) : path;
}

int ExitCodeFor(uint32_t result)
{
    // A Windows parent sees the whole value; POSIX keeps 8 bits, and a
    // non-zero result never reads as success.
    if (ProgramIsWindowsUnderWine() || std::string(TARVIK_EXE_SUFFIX) == ".exe") return static_cast<int>(result);
    const int low = static_cast<int>(result & 0xFFu);
    return result != 0 && low == 0 ? 1 : low;
}

std::string TextModeToLines(const std::string& text, size_t* bareLineFeeds)
{
    std::string lines;
    size_t bare = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
        lines += text[i];
    }
    if (bareLineFeeds) *bareLineFeeds = bare;
    return lines;
}

std::string ReadProgramTextFile(const std::string& path, size_t* bareLineFeeds)
{
    const std::string raw = ReadTextFile(path);
    if (bareLineFeeds) *bareLineFeeds = 0;
    return ProgramIsWindowsUnderWine() ? TextModeToLines(raw, bareLineFeeds) : raw;
}

std::vector<std::string> SimulatorListenArguments(const std::string& portFile)
{
    if (!ProgramIsWindowsUnderWine()) return {};
    return {"--tcp-listen", "127.0.0.1:0", "--tcp-port-file", portFile};
}

std::vector<std::pair<std::string, std::string>> SimulatorEnvironment(const std::string& socket,
                                                                      const std::string& portFile)
{
    if (!ProgramIsWindowsUnderWine()) return {{"TARVIK_BMCSIM_SOCKET", socket}};
    std::string port = ReadTextFile(portFile);
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    return {{"TARVIK_BMCSIM_TCP", "127.0.0.1:" + port}};
}
