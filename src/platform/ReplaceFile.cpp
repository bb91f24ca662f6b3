// The atomic replacement of ReplaceFile.h on each platform.
#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// Links and junctions are reparse points; a device or a pipe opens as
// something other than a disk file.
bool PathHoldsOnlyRegularFile(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    } else if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        return false;
    }
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Nothing to judge: the replace itself then says whether it can write.
    if (file == INVALID_HANDLE_VALUE) return true;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return regular;
}

bool WriteTemporary(const std::string& temporary, const std::string& text)
{
    const HANDLE file =
        CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file);
    CloseHandle(file);
    return ok;
}

bool ReplaceOnPlatform(const char* path, const std::string& text)
{
    const std::string temporary = std::string(path) + ".tmp" + std::to_string(GetCurrentProcessId());
    if (WriteTemporary(temporary, text) &&
        MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileA(temporary.c_str());
    return false;
}

#else

// lstat: a symbolic link is judged as itself, never by what it points to.
bool PathHoldsOnlyRegularFile(const char* path)
{
    struct stat status;
    if (lstat(path, &status) != 0) return errno == ENOENT;
    return S_ISREG(status.st_mode);
}

bool WriteAll(int descriptor, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written <= 0) return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

bool ReplaceOnPlatform(const char* path, const std::string& text)
{
    std::string temporary = std::string(path) + ".XXXXXX";
    // mkstemp creates the file for its owner only (0600).
    const int descriptor = mkstemp(&temporary[0]);
    if (descriptor < 0) return false;
    const bool written =
        fchmod(descriptor, S_IRUSR | S_IWUSR) == 0 && WriteAll(descriptor, text) && fsync(descriptor) == 0;
    const bool closed = close(descriptor) == 0;
    if (written && closed && rename(temporary.c_str(), path) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

#endif

} // namespace

TReplaceOutcome ReplaceFileAtomically(const char* path, const std::string& text)
{
    if (!path || path[0] == '\0') return TReplaceOutcome::failed;
    if (!PathHoldsOnlyRegularFile(path)) return TReplaceOutcome::notRegularFile;
    return ReplaceOnPlatform(path, text) ? TReplaceOutcome::replaced : TReplaceOutcome::failed;
}

std::string EnvironmentText(const char* name)
{
    const char* value = name ? getenv(name) : nullptr;
    return value ? value : "";
}
