// The floors of image validation: a file read in 128 KiB pieces, each folded
// into a CRC-32 at once, or the whole file mapped and folded in one call,
// through zlib, isa-l or libdeflate (those the machine has headers for).
// Prints the CRC in hex; the caller times the whole process.
// Usage: stream-crc zlib|isal|libdeflate FILE [mmap]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>
#if __has_include(<isa-l/crc.h>)
#include <isa-l/crc.h>
#define HAVE_ISAL 1
#endif
#if __has_include(<libdeflate.h>)
#include <libdeflate.h>
#define HAVE_LIBDEFLATE 1
#endif

namespace {

using TCrcFunction = uint32_t (*)(uint32_t crc, const uint8_t* data, size_t length);

uint32_t ZlibCrc(uint32_t crc, const uint8_t* data, size_t length)
{
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}
#ifdef HAVE_ISAL
uint32_t IsalCrc(uint32_t crc, const uint8_t* data, size_t length)
{
    return crc32_gzip_refl(crc, data, length);
}
#endif
#ifdef HAVE_LIBDEFLATE
uint32_t LibdeflateCrc(uint32_t crc, const uint8_t* data, size_t length)
{
    return libdeflate_crc32(crc, data, length);
}
#endif

TCrcFunction Named(const char* name)
{
    if (std::strcmp(name, "zlib") == 0) return ZlibCrc;
#ifdef HAVE_ISAL
    if (std::strcmp(name, "isal") == 0) return IsalCrc;
#endif
#ifdef HAVE_LIBDEFLATE
    if (std::strcmp(name, "libdeflate") == 0) return LibdeflateCrc;
#endif
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "mmap") == 0)) return 2;
    const TCrcFunction update = Named(argv[1]);
    if (!update) {
        std::fprintf(stderr, "%s is not built in\n", argv[1]);
        return 2;
    }
    const int file = open(argv[2], O_RDONLY);
    if (file < 0) return 1;
    uint32_t crc = 0;
    if (argc == 4) {
        struct stat status;
        if (fstat(file, &status) != 0) return 1;
        const size_t length = static_cast<size_t>(status.st_size);
        void* mapped = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
        if (mapped == MAP_FAILED) return 1;
        crc = update(0, static_cast<const uint8_t*>(mapped), length);
        std::printf("%08X\n", static_cast<unsigned>(crc));
        return 0;
    }
    std::vector<uint8_t> piece(128 * 1024);
    for (;;) {
        const ssize_t got = read(file, piece.data(), piece.size());
        if (got < 0) return 1;
        if (got == 0) break;
        crc = update(crc, piece.data(), static_cast<size_t>(got));
    }
    close(file);
    std::printf("%08X\n", static_cast<unsigned>(crc));
    return 0;
}
