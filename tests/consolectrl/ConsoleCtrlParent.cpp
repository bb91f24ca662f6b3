// A Windows parent for the console control event runs: it takes a console
// of its own, starts the program on that console with the parent's
// standard streams, and once the start file appears raises CTRL_C_EVENT on
// the console (group 0: the program and this parent, whose own handler
// swallows it). Ends with the program's exit code; 3 when the event could
// not be raised, 4 when the program could not be started.
// Usage: consolectrlparent.exe START-FILE PROGRAM [ARGUMENT]...
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD PollMs = 20;
constexpr DWORD ProgramLimitMs = 120000;

BOOL WINAPI SwallowControlEvent(DWORD)
{
    return TRUE;
}

HANDLE InheritableCopy(DWORD which)
{
    HANDLE copy = NULL;
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

std::string Quoted(const char* word)
{
    return std::string("\"") + word + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: consolectrlparent START-FILE PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    const HANDLE input = InheritableCopy(STD_INPUT_HANDLE);
    const HANDLE output = InheritableCopy(STD_OUTPUT_HANDLE);
    const HANDLE error = InheritableCopy(STD_ERROR_HANDLE);
    // A console of this run's own: the event reaches nobody else.
    FreeConsole();
    if (!AllocConsole()) {
        std::fprintf(stderr, "consolectrlparent: AllocConsole failed (%lu)\n", GetLastError());
        return 3;
    }
    SetConsoleCtrlHandler(SwallowControlEvent, TRUE);

    std::string command = Quoted(argv[2]);
    for (int i = 3; i < argc; ++i) command += " " + Quoted(argv[i]);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessA(NULL, &command[0], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child)) {
        std::fprintf(stderr, "consolectrlparent: cannot start %s (%lu)\n", argv[2], GetLastError());
        return 4;
    }
    CloseHandle(child.hThread);
    DWORD waited = 0;
    while (GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES &&
           WaitForSingleObject(child.hProcess, PollMs) == WAIT_TIMEOUT && waited < ProgramLimitMs)
        waited += PollMs;
    if (WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT && !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        std::fprintf(stderr, "consolectrlparent: GenerateConsoleCtrlEvent failed (%lu)\n", GetLastError());
        TerminateProcess(child.hProcess, 3);
        return 3;
    }
    if (WaitForSingleObject(child.hProcess, ProgramLimitMs) != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 5);
    DWORD code = 5;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}
