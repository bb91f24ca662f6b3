// Opening and committing the scratchpad file on each platform.
#include "platform/FileCommit.h"

#include "platform/FileAccess.h"

#ifdef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

FILE* OpenFileForReplace(const char* path)
{
    if (!path) return nullptr;
#ifdef _WIN32
    // The link itself is opened, never what it points at, and refused.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOfSystemError(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information;
    const bool plainFile =
        GetFileInformationByHandle(handle, &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!plainFile || !SetEndOfFile(handle)) {
        CloseHandle(handle);
        errno = plainFile ? EIO : ELOOP;
        return nullptr;
    }
    return StreamOfHandle(handle, _O_WRONLY | _O_BINARY, "wb");
#else
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) return nullptr;
    FILE* file = fdopen(descriptor, "wb");
    if (!file) close(descriptor);
    return file;
#endif
}

bool CommitFileToDisk(FILE* file)
{
    if (!file) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    const int descriptor = fileno(file);
    return fsync(descriptor) == 0 && syncfs(descriptor) == 0;
#endif
}
