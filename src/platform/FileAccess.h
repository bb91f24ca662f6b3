// File lengths and positions beyond 4 GiB, and the questions about a file's
// kind and identity that opening an image, a configuration or a log needs.
// The C library's long offsets are 32-bit on Windows, so these go through here.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The length of an open file in bytes, the position left at its start.
// False when it cannot be determined.
[[nodiscard]] bool PlatformFileLength(FILE* file, uint64_t* length);
// The whole length, 64-bit: a file of 4 GiB or more must never pass for a
// small one. 0 when it cannot be determined; the position is left at the start.
uint64_t GetFileLength(FILE* file);
// Positions an open file at a byte offset from its start.
[[nodiscard]] bool PlatformSeekFile(FILE* file, uint64_t offset);

// Opens a regular file for reading (binary or text). Anything else (a FIFO,
// a directory, a device) is refused at once, without blocking: nullptr.
FILE* OpenRegularFileForReading(const char* path, bool binary);

// Which file a path names: device and inode, or volume and file id.
struct TFileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
};
// False when the path names nothing that can be asked.
bool PlatformFileIdentity(const char* path, TFileIdentity* identity);

#ifdef _WIN32
// The Windows half's tools for opening through file handles (HANDLE as
// void*, so this header needs no windows.h): the C runtime's error number of
// a system error, a C stream that takes over a handle (closed on failure),
// and the identity of an open handle.
int ErrnoOfSystemError(unsigned long error);
FILE* StreamOfHandle(void* handle, int flags, const char* mode);
bool HandleIdentity(void* handle, TFileIdentity* identity);
#endif

// Opens a log for writing, creating it, or emptying it when it is a regular
// file. Never blocks: a FIFO without a reader is refused, as is a directory
// or a file that is one of keepIntact (an input of the run): nullptr.
FILE* OpenLogForWriting(const char* path, const std::vector<TFileIdentity>& keepIntact);

// A small record the machine keeps (a mount table, a udev record, a sysfs
// attribute): read whole, or known to be absent, or refused with a reason.
enum class TRecordRead { read, absent, refused };
// Opens without blocking, takes only a regular file and at most limit bytes;
// a longer record is refused rather than cut. The reason names the path.
[[nodiscard]] TRecordRead ReadRecordFile(const std::string& path, size_t limit, std::string& text, std::string& reason);

// Tells the system that an open file is about to be read from start to end,
// so that it reads ahead further; nothing where the system has no such hint.
void AdviseSequentialRead(FILE* file);
