// One large buffer, such as a whole image partition read at once. On Linux
// it is anonymous memory aligned to 2 MiB and offered to transparent huge
// pages, so hundreds of MiB fault in 2 MiB at a time instead of 4 KiB;
// where the system refuses, and on Windows, it is an ordinary allocation.
#pragma once
#include <cstddef>
#include <cstdint>

class TLargeBuffer {
public:
    // The huge-page size the buffer is aligned to where mapping succeeds.
    static constexpr size_t HugePageLength = 2u << 20;

    TLargeBuffer() = default;
    ~TLargeBuffer() { Release(); }
    TLargeBuffer(const TLargeBuffer&) = delete;
    TLargeBuffer& operator=(const TLargeBuffer&) = delete;

    // Holds length bytes (of unspecified content) in place of what it held;
    // false when no memory could be had.
    [[nodiscard]] bool Allocate(size_t length);
    void Release();

    uint8_t* Data() const { return data; }
    size_t Length() const { return length; }
    // True when the bytes are the aligned mapping offered to huge pages.
    bool IsHugePageMapping() const { return mappedLength != 0; }

private:
    [[nodiscard]] bool MapHugePages(size_t length);

    uint8_t* data = nullptr;
    size_t length = 0;
    size_t mappedLength = 0; // 0: the bytes came from operator new
};
