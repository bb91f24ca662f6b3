// Huge-page backed buffers: an anonymous mapping one huge page longer than
// needed, trimmed to a 2 MiB boundary at both ends, then madvise'd. The
// ordinary allocation serves small buffers, Windows and every refusal.
#include "platform/LargeBuffer.h"

#include <new>

#ifndef _WIN32
#include <sys/mman.h>
#endif

bool TLargeBuffer::Allocate(size_t wanted)
{
    Release();
    if (wanted >= HugePageLength && MapHugePages(wanted)) return true;
    data = new (std::nothrow) uint8_t[wanted == 0 ? 1 : wanted];
    if (!data) return false;
    length = wanted;
    return true;
}

void TLargeBuffer::Release()
{
#ifndef _WIN32
    if (mappedLength != 0) munmap(data, mappedLength);
#endif
    if (mappedLength == 0) delete[] data;
    data = nullptr;
    length = 0;
    mappedLength = 0;
}

#ifdef _WIN32

bool TLargeBuffer::MapHugePages(size_t)
{
    return false;
}

#else

bool TLargeBuffer::MapHugePages(size_t wanted)
{
    if (wanted > SIZE_MAX - 2 * HugePageLength) return false;
    const size_t rounded = (wanted + HugePageLength - 1) & ~(HugePageLength - 1);
    const size_t span = rounded + HugePageLength;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    const uintptr_t first = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (first + HugePageLength - 1) & ~static_cast<uintptr_t>(HugePageLength - 1);
    const size_t head = aligned - first;
    const size_t tail = span - head - rounded;
    if (head != 0) munmap(mapped, head);
    if (tail != 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    if (madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE) != 0) {
        munmap(reinterpret_cast<void*>(aligned), rounded);
        return false;
    }
    data = reinterpret_cast<uint8_t*>(aligned);
    length = wanted;
    mappedLength = rounded;
    return true;
}

#endif
