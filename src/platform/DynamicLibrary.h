// Loading transport libraries at run time, where a relative library path is
// looked for, and the file names the libraries carry on this platform (the
// folders are the same everywhere).
#pragma once
#include <string>
#include <vector>

using TLibraryHandle = void*;

// The path goes to the loader unchanged (on Windows with a search that
// leaves the working folder out); nullptr when it does not load, and then
// the loader's reason in *reason when one is asked for.
TLibraryHandle LoadDynamicLibrary(const char* path, std::string* reason = nullptr);
void* FindLibrarySymbol(TLibraryHandle library, const char* name);
void UnloadDynamicLibrary(TLibraryHandle library);

// The paths to load for a library path relative to the program, in order:
// the path against each of ProgramFolders() (on Windows made full, with its
// own separators); never against the working folder. An absolute path
// stays as it is.
std::vector<std::string> LibraryPathCandidates(const std::string& relativePath);

// Maps a library's base name ("sysdrv") to this platform's file name:
// "sysdrv-win32.dll" on Windows, "libsysdrv.so" on Linux.
std::string PlatformLibraryFileName(const char* baseName);
