// Dynamic library calls of each platform.
#include "platform/DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "platform/ProgramFolder.h"

namespace {

#ifdef _WIN32

std::string LoaderReason()
{
    const DWORD error = GetLastError();
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                        text, sizeof text, nullptr);
    std::string reason(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    if (reason.empty()) reason = "error " + std::to_string(error);
    return reason;
}

// The library and what it needs come from its own folder, the program's and
// the system's, never from the working folder. A system without the safe
// search flags refuses them as an invalid parameter; there the altered
// search of a full path still looks in the library's folder first.
HMODULE LoadWithoutWorkingFolder(const char* path)
{
    HMODULE library =
        LoadLibraryExA(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library || GetLastError() != ERROR_INVALID_PARAMETER) return library;
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// A full path with the platform's separators and no "." or ".." left in it.
std::string FullPath(const std::string& path)
{
    char full[MAX_PATH + 1] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length > MAX_PATH) return path;
    return std::string(full, length);
}

#else

std::string LoaderReason()
{
    const char* text = dlerror();
    return text ? text : "";
}

#endif

} // namespace

TLibraryHandle LoadDynamicLibrary(const char* path, std::string* reason)
{
    if (!path) return nullptr;
#ifdef _WIN32
    TLibraryHandle library = reinterpret_cast<TLibraryHandle>(LoadWithoutWorkingFolder(path));
#else
    TLibraryHandle library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    if (!library && reason) *reason = LoaderReason();
    return library;
}

void* FindLibrarySymbol(TLibraryHandle library, const char* name)
{
    if (!library || !name) return nullptr;
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
#else
    return dlsym(library, name);
#endif
}

void UnloadDynamicLibrary(TLibraryHandle library)
{
    if (!library) return;
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

std::vector<std::string> LibraryPathCandidates(const std::string& relativePath)
{
    if (relativePath.empty()) return {};
    std::vector<std::string> candidates;
#ifdef _WIN32
    const bool absolute =
        relativePath[0] == '\\' || relativePath[0] == '/' || (relativePath.size() > 1 && relativePath[1] == ':');
    if (absolute) return {relativePath};
    for (std::string path : ProgramFolders()) {
        path += '\\';
        path += relativePath;
        candidates.push_back(FullPath(path));
    }
#else
    if (relativePath[0] == '/') return {relativePath};
    for (std::string path : ProgramFolders()) {
        if (path.back() != '/') path += '/';
        path += relativePath;
        candidates.push_back(path);
    }
#endif
    return candidates;
}

std::string PlatformLibraryFileName(const char* baseName)
{
#ifdef _WIN32
    return std::string(baseName) + "-win32.dll";
#else
    return std::string("lib") + baseName + ".so";
#endif
}
