// Builds the CRC-32 tables and folds data through them. The byte-wise rule
// crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF] stays the definition; the
// eight-byte loop is the same rule unrolled through the derived tables, and
// the partitions go through the fastest library the build found (isa-l or
// libdeflate, carry-less multiplication), else zlib: the same values.
#include "image/Crc32.h"

#include <zlib.h>
#if defined(TARVIK_CRC_ISAL)
#include <isa-l/crc.h>
#elif defined(TARVIK_CRC_LIBDEFLATE)
#include <libdeflate.h>
#endif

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

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t length)
{
#if defined(TARVIK_CRC_ISAL)
    return crc32_gzip_refl(crc, data, length);
#elif defined(TARVIK_CRC_LIBDEFLATE)
    return libdeflate_crc32(crc, data, length);
#else
    // zlib takes at most 4 GiB - 1 bytes per call.
    const size_t step = 0x40000000u;
    uLong value = crc;
    while (length > 0) {
        const size_t part = length < step ? length : step;
        value = crc32(value, data, static_cast<uInt>(part));
        data += part;
        length -= part;
    }
    return static_cast<uint32_t>(value);
#endif
}

namespace {

// zlib's crc32_combine takes lengths as z_off_t, which is 32-bit on Windows:
// zero runs go in steps of at most 2^30 bytes.
const uint64_t ZeroStepLength = 1u << 30;

// The CRC-32 of count zero bytes (count at most ZeroStepLength) by doubling.
uLong CrcOfZeros(uint64_t count)
{
    static const uint8_t Zero = 0;
    uLong zeros = 0;
    uLong power = crc32(0, &Zero, 1); // the CRC of powerLength zeros
    uint64_t powerLength = 1;
    for (uint64_t remaining = count; remaining > 0; remaining >>= 1) {
        if (remaining & 1u) zeros = crc32_combine(zeros, power, static_cast<z_off_t>(powerLength));
        if (remaining > 1) {
            power = crc32_combine(power, power, static_cast<z_off_t>(powerLength));
            powerLength <<= 1;
        }
    }
    return zeros;
}

} // namespace

uint32_t AppendZeroBytes(uint32_t crc, uint64_t count)
{
    uLong value = crc;
    if (count >= ZeroStepLength) {
        const uLong step = CrcOfZeros(ZeroStepLength);
        for (; count >= ZeroStepLength; count -= ZeroStepLength) {
            value = crc32_combine(value, step, static_cast<z_off_t>(ZeroStepLength));
        }
    }
    return static_cast<uint32_t>(crc32_combine(value, CrcOfZeros(count), static_cast<z_off_t>(count)));
}
