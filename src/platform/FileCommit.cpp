// Opening and committing the scratchpad file on each platform.
#include "platform/FileCommit.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

FILE* OpenFileForReplace(const char* path)
{
    if (!path) return nullptr;
#ifdef _WIN32
    return fopen(path, "wb");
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
