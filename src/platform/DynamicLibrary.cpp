// Dynamic library calls of each platform.
#include "platform/DynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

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

#else

std::string LoaderReason()
{
    const char* text = dlerror();
    return text ? text : "";
}

// The folder of the running program, links resolved; "" when unknown.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    const std::string program(path, static_cast<size_t>(length));
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : program.substr(0, slash);
}

std::string WorkingFolder()
{
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

#endif

} // namespace

TLibraryHandle LoadDynamicLibrary(const char* path, std::string* reason)
{
    if (!path) return nullptr;
#ifdef _WIN32
    TLibraryHandle library = reinterpret_cast<TLibraryHandle>(LoadLibraryA(path));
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
#ifdef _WIN32
    return {relativePath};
#else
    if (relativePath.empty() || relativePath[0] == '/') return {relativePath};
    const std::string programFolder = ProgramFolder();
    if (programFolder.empty() || programFolder == WorkingFolder()) return {relativePath};
    const std::string separator = programFolder.back() == '/' ? "" : "/";
    return {programFolder + separator + relativePath, relativePath};
#endif
}

std::string PlatformLibraryFileName(const char* baseName)
{
#ifdef _WIN32
    return std::string(baseName) + "-win32.dll";
#else
    return std::string("lib") + baseName + ".so";
#endif
}
