// 64-bit file positions through the C runtime of each platform: fseeko/ftello
// where off_t is 64-bit, _fseeki64/_ftelli64 on Windows.
#include "platform/FileAccess.h"

#ifndef _WIN32
#include <sys/types.h>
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

bool PlatformSeekFile(FILE* file, uint64_t offset)
{
    if (!file || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return SeekTo(file, static_cast<int64_t>(offset), SEEK_SET);
}
