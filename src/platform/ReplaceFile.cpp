// The atomic replacement of ReplaceFile.h on each platform.
#include "platform/ReplaceFile.h"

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

bool ReplaceFileAtomically(const char* path, const std::string& text)
{
    if (!path || path[0] == '\0') return false;
    return ReplaceOnPlatform(path, text);
}

std::string EnvironmentText(const char* name)
{
    const char* value = name ? getenv(name) : nullptr;
    return value ? value : "";
}
