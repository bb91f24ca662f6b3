// Builds the CRC-32 tables and folds data through them. The byte-wise rule
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF] stays the definition; the
// eight-byte loop is the same rule unrolled through the derived tables.
#include "image/Crc32.h"

#include "base/ByteOrder.h"

namespace {

uint32_t ReverseBits(uint32_t value, int bitCount)
{
    uint32_t reversed = 0;
    for (int bit = 0; bit < bitCount; ++bit) {
        reversed = (reversed << 1) | (value & 1u);
        value >>= 1;
    }
    return reversed;
}

} // namespace

TCrc32Table::TCrc32Table()
{
    for (uint32_t index = 0; index < 256; ++index) {
        uint32_t value = ReverseBits(index, 8) << 24;
        for (int step = 0; step < 8; ++step) {
            value = (value & 0x80000000u) ? (value << 1) ^ Polynomial : value << 1;
        }
        table[0][index] = ReverseBits(value, 32);
    }
    for (int slice = 1; slice < 8; ++slice) {
        for (int index = 0; index < 256; ++index) {
            const uint32_t previous = table[slice - 1][index];
            table[slice][index] = (previous >> 8) ^ table[0][previous & 0xFF];
        }
    }
}

uint32_t TCrc32Table::Update(uint32_t crc, const uint8_t* data, size_t length) const
{
    uint32_t value = crc ^ 0xFFFFFFFFu;
    while (length >= 8) {
        const uint32_t low = GetLittleEndian32(data) ^ value;
        const uint32_t high = GetLittleEndian32(data + 4);
        value = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
                table[4][low >> 24] ^ table[3][high & 0xFF] ^ table[2][(high >> 8) & 0xFF] ^
                table[1][(high >> 16) & 0xFF] ^ table[0][high >> 24];
        data += 8;
        length -= 8;
    }
    while (length > 0) {
        value = (value >> 8) ^ table[0][(value ^ *data) & 0xFF];
        ++data;
        --length;
    }
    return value ^ 0xFFFFFFFFu;
}
