// The program's own folder on each platform: the module file name on
// Windows, /proc/self/exe or its fall-backs elsewhere.
#include "platform/ProgramFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace {

std::string overrideFolder;
std::string invocation;

// The part before the last separator; "" when there is none.
std::string FolderOf(const std::string& path, const char* separators)
{
    const size_t end = path.find_last_of(separators);
    if (end == std::string::npos) return "";
    return end == 0 ? path.substr(0, 1) : path.substr(0, end);
}

#ifdef _WIN32

std::vector<std::string> SystemProgramFolders()
{
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    const std::string folder = FolderOf(std::string(path, length), "\\/");
    if (folder.empty()) return {};
    return {folder};
}

#else

std::string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    return FolderOf(std::string(path, static_cast<size_t>(length)), "/");
}

std::vector<std::string> SystemProgramFolders()
{
    const std::string executable = ExecutableFolder();
    if (!executable.empty()) return {executable};
    std::vector<std::string> folders;
#ifdef TARVIK_INSTALLED_PROGRAM_FOLDER
    folders.push_back(TARVIK_INSTALLED_PROGRAM_FOLDER);
#endif
#ifdef TARVIK_PACKAGED_PROGRAM_FOLDER
    if (folders.empty() || folders.back() != TARVIK_PACKAGED_PROGRAM_FOLDER)
        folders.push_back(TARVIK_PACKAGED_PROGRAM_FOLDER);
#endif
    const std::string started = FolderOf(invocation, "/");
    if (!started.empty()) folders.push_back(started);
    return folders;
}

#endif

} // namespace

void NoteProgramInvocation(const char* argumentZero)
{
    invocation = argumentZero ? argumentZero : "";
}

std::vector<std::string> ProgramFolders()
{
    if (!overrideFolder.empty()) return {overrideFolder};
    return SystemProgramFolders();
}

void SetProgramFolderOverride(const std::string& folder)
{
    overrideFolder = folder;
}
