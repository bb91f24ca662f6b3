// CreateProcess based process runner for the tests of the Windows build.
// The standard streams go to temporary files so neither can block the
// child; the exit code is the whole 32-bit value a Windows parent sees.
#include "support/ProcessRunner.h"

#include <windows.h>

#include <cstdio>
#include <map>

namespace {

// One argument quoted the way the C runtime's argument parser reads it back.
std::string QuoteArgument(const std::string& argument)
{
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. One backslash and a quote inside the
        // argument become three backslashes and the quote: two for the backslash, one to escape
        // the quote. Before other characters the count stays as it was.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

// The parent's environment with the request's variables added or replaced,
// as the sorted block CreateProcess wants.
std::string EnvironmentBlock(const TProcessRequest& request)
{
    std::map<std::string, std::string> variables;
    char* inherited = GetEnvironmentStringsA();
    // The block is a run of null-terminated strings that ends with an empty one.
    for (const char* entry = inherited; entry && *entry; entry += strlen(entry) + 1) {
        const std::string text = entry;
        // The search starts at 1 because Windows keeps entries such as =C:=C:\work, whose name
        // itself begins with an equals sign.
        const size_t equals = text.find('=', 1);
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    if (inherited) FreeEnvironmentStringsA(inherited);
    for (const auto& variable : request.environment) variables[variable.first] = variable.second;
    std::string block;
    for (const auto& variable : variables) block += variable.first + "=" + variable.second + '\0';
    return block + '\0';
}

HANDLE TemporaryFile(const std::string& content)
{
    char folder[MAX_PATH];
    char name[MAX_PATH];
    // With 0 as its number, GetTempFileNameA picks a free name and creates the file to reserve it;
    // CREATE_ALWAYS below then opens that same file.
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "tvk", 0, name) == 0)
        return INVALID_HANDLE_VALUE;
    // TRUE makes the handle inheritable; without it the child could not use the file as a standard
    // stream.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    DWORD written = 0;
    if (!content.empty()) WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    // The child shares this file position, so its standard input has to start at the first byte.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    return file;
}

std::string ReadWhole(HANDLE file)
{
    std::string text;
    // The child's writes moved the shared position to the end, where a read would find nothing.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buffer[65536];
    DWORD count = 0;
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0) text.append(buffer, count);
    return text;
}

} // namespace

TProcessResult RunProcess(const TProcessRequest& request)
{
    TProcessResult result;
    HANDLE input = TemporaryFile(request.input);
    HANDLE output = TemporaryFile("");
    HANDLE error = TemporaryFile("");

    std::string commandLine = QuoteArgument(request.program);
    for (const std::string& argument : request.arguments) commandLine += " " + QuoteArgument(argument);
    std::string environment = EnvironmentBlock(request);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = request.mergeStreams ? output : error;
    PROCESS_INFORMATION process = {};
    // Null lets the child start in the parent's current folder.
    const char* folder = request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str();
    // When the start fails, exitCode stays -1 and the output is empty. The fifth argument, TRUE,
    // lets the child inherit the three stream handles.
    if (CreateProcessA(request.program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, &environment[0], folder,
                       &startup, &process)) {
        const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(request.timeoutSeconds) * 1000u);
        if (waited == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 1);
            // TerminateProcess only starts the ending; the wait makes sure that the child has
            // stopped writing before its files are read. exitCode stays -1 on this path.
            WaitForSingleObject(process.hProcess, INFINITE);
            result.timedOut = true;
        } else {
            DWORD code = 0;
            if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    result.output = TextModeToLines(ReadWhole(output), &result.bareLineFeeds);
    size_t bareInError = 0;
    result.error = TextModeToLines(ReadWhole(error), &bareInError);
    // One total for both streams; with mergeStreams the error file stays empty and adds 0.
    result.bareLineFeeds += bareInError;
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    return result;
}
