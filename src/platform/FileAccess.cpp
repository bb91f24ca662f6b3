// 64-bit file positions through the C runtime of each platform (fseeko and
// ftello, _fseeki64 and _ftelli64 on Windows), and opening files by kind:
// POSIX descriptors with O_NONBLOCK, Windows file information by handle.
#include "platform/FileAccess.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

bool SeekTo(FILE* file, int64_t offset, int whence)
{
#ifdef _WIN32
    return _fseeki64(file, offset, whence) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), whence) == 0;
#endif
}

int64_t CurrentPosition(FILE* file)
{
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

} // namespace

bool PlatformFileLength(FILE* file, uint64_t* length)
{
    if (!file || !length) return false;
    if (!SeekTo(file, 0, SEEK_END)) return false;
    const int64_t position = CurrentPosition(file);
    if (!SeekTo(file, 0, SEEK_SET) || position < 0) return false;
    *length = static_cast<uint64_t>(position);
    return true;
}

uint64_t GetFileLength(FILE* file)
{
    uint64_t length = 0;
    return PlatformFileLength(file, &length) ? length : 0;
}

bool PlatformSeekFile(FILE* file, uint64_t offset)
{
    if (!file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return SeekTo(file, static_cast<int64_t>(offset), SEEK_SET);
}

namespace {

bool IsKept(const TFileIdentity& identity, const std::vector<TFileIdentity>& keepIntact)
{
    for (const TFileIdentity& kept : keepIntact) {
        if (kept.volume == identity.volume && kept.file == identity.file) return true;
    }
    return false;
}

} // namespace

#ifdef _WIN32

FILE* OpenRegularFileForReading(const char* path, bool binary)
{
    if (!path) return nullptr;
    FILE* file = fopen(path, binary ? "rb" : "r");
    if (!file) return nullptr;
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        fclose(file);
        return nullptr;
    }
    return file;
}

int ErrnoOfSystemError(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

FILE* StreamOfHandle(void* handle, int flags, const char* mode)
{
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(descriptor, mode);
    if (!file) _close(descriptor);
    return file;
}

bool HandleIdentity(void* handle, TFileIdentity* identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity->volume = information.dwVolumeSerialNumber;
    identity->file = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

bool PlatformFileIdentity(const char* path, TFileIdentity* identity)
{
    if (!path || !identity) return false;
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = HandleIdentity(handle, identity);
    CloseHandle(handle);
    return known;
}

FILE* OpenLogForWriting(const char* path, const std::vector<TFileIdentity>& keepIntact)
{
    if (!path) return nullptr;
    // Not emptied yet: first the file opened must be known to be no input of
    // the run. A folder cannot be opened this way; a device (NUL, CON) has
    // no identity and is taken as it is.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOfSystemError(GetLastError());
        return nullptr;
    }
    TFileIdentity identity;
    bool usable = !(HandleIdentity(handle, &identity) && IsKept(identity, keepIntact));
    if (usable && GetFileType(handle) == FILE_TYPE_DISK) usable = SetEndOfFile(handle) != 0;
    if (!usable) {
        CloseHandle(handle);
        errno = EACCES;
        return nullptr;
    }
    return StreamOfHandle(handle, _O_WRONLY | _O_TEXT, "w");
}

#else

FILE* OpenRegularFileForReading(const char* path, bool binary)
{
    if (!path) return nullptr;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return nullptr;
    }
    FILE* file = fdopen(descriptor, binary ? "rb" : "r");
    if (!file) close(descriptor);
    return file;
}

bool PlatformFileIdentity(const char* path, TFileIdentity* identity)
{
    struct stat status;
    if (!path || !identity || stat(path, &status) != 0) return false;
    identity->volume = static_cast<uint64_t>(status.st_dev);
    identity->file = static_cast<uint64_t>(status.st_ino);
    return true;
}

FILE* OpenLogForWriting(const char* path, const std::vector<TFileIdentity>& keepIntact)
{
    if (!path) return nullptr;
    // Not emptied yet: first it must be known to be no input of the run.
    // O_NONBLOCK makes a FIFO without a reader fail instead of waiting.
    const int descriptor = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    struct stat status;
    bool usable = fstat(descriptor, &status) == 0 && !S_ISDIR(status.st_mode);
    if (usable) {
        const TFileIdentity identity = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
        usable = !IsKept(identity, keepIntact);
    }
    if (usable && S_ISREG(status.st_mode)) usable = ftruncate(descriptor, 0) == 0;
    if (usable) usable = fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) == 0;
    FILE* file = usable ? fdopen(descriptor, "w") : nullptr;
    if (!file) close(descriptor);
    return file;
}

#endif

namespace {

std::string RefusalReason(const std::string& path, const char* why)
{
    return path + " " + why;
}

// The end of a bounded read: `text` holds what was read (up to one byte more
// than the limit, which shows a record that is too long).
TRecordRead FinishRecordRead(const std::string& path, size_t limit, size_t got, bool failed, std::string& text,
                             std::string& reason)
{
    text.resize(got);
    if (failed) reason = RefusalReason(path, "cannot be read");
    else if (got > limit) reason = RefusalReason(path, "is longer than a record can be");
    else return TRecordRead::read;
    text.clear();
    return TRecordRead::refused;
}

} // namespace

#ifdef _WIN32

TRecordRead ReadRecordFile(const std::string& path, size_t limit, std::string& text, std::string& reason)
{
    text.clear();
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT) return TRecordRead::absent;
        reason = RefusalReason(path, "cannot be opened");
        return TRecordRead::refused;
    }
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        fclose(file);
        reason = RefusalReason(path, "is not a regular file");
        return TRecordRead::refused;
    }
    text.resize(limit + 1);
    const size_t got = fread(&text[0], 1, limit + 1, file);
    const bool failed = ferror(file) != 0;
    fclose(file);
    return FinishRecordRead(path, limit, got, failed, text, reason);
}

#else

TRecordRead ReadRecordFile(const std::string& path, size_t limit, std::string& text, std::string& reason)
{
    text.clear();
    // O_NONBLOCK: a FIFO put where a record belongs must not wait for a writer.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return TRecordRead::absent;
        reason = RefusalReason(path, "cannot be opened: ") + strerror(errno);
        return TRecordRead::refused;
    }
    struct stat status;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        reason = RefusalReason(path, "is not a regular file");
        return TRecordRead::refused;
    }
    // sysfs and proc files report no true size: read until the end, or until
    // one byte more than the limit shows that the record is too long.
    text.resize(limit + 1);
    size_t got = 0;
    bool failed = false;
    while (got < text.size()) {
        const ssize_t part = read(descriptor, &text[got], text.size() - got);
        if (part < 0 && errno == EINTR) continue;
        if (part < 0) failed = true;
        if (part <= 0) break;
        got += static_cast<size_t>(part);
    }
    close(descriptor);
    return FinishRecordRead(path, limit, got, failed, text, reason);
}

#endif

void AdviseSequentialRead(FILE* file)
{
#if defined(_WIN32) || !defined(POSIX_FADV_SEQUENTIAL)
    (void)file;
#else
    if (file) (void)posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}
