// The reflected CRC-32 of the image format (the IEEE 802.3 checksum) with
// lookup tables built once, folded eight bytes at a time so that large
// partitions are checked at memory speed.
#pragma once
#include <cstddef>
#include <cstdint>

class TCrc32Table {
public:
    // Builds the byte table by the bit-reversed polynomial method and the
    // seven derived tables for eight-byte folding.
    TCrc32Table();

    // Continues a CRC-32 whose final value so far is crc (0 to start).
    uint32_t Update(uint32_t crc, const uint8_t* data, size_t length) const;
    // Entry of the byte table (index 0..255).
    uint32_t Entry(uint8_t index) const { return table[0][index]; }

    static constexpr uint32_t Polynomial = 0x04C11DB7;

private:
    uint32_t table[8][256];
};

// The same CRC-32 through the fastest library of the build (isa-l,
// libdeflate or zlib), all faster than the tables; the tables' values.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t length);
// Continues a CRC-32 over count zero bytes without touching any: zlib's
// crc32_combine, O(log count) per GiB, so a huge zero tail costs nothing.
uint32_t AppendZeroBytes(uint32_t crc, uint64_t count);
