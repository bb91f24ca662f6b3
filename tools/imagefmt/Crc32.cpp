// Table-driven reflected CRC-32 for image headers and partitions.
#include "Crc32.h"

#include <array>

namespace {

std::array<uint32_t, 256> BuildTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[n] = value;
    }
    return table;
}

const std::array<uint32_t, 256>& Table()
{
    static const std::array<uint32_t, 256> table = BuildTable();
    return table;
}

} // namespace

uint32_t Crc32Begin()
{
    return 0xFFFFFFFFu;
}

uint32_t Crc32Update(uint32_t running, const uint8_t* bytes, size_t count)
{
    const auto& table = Table();
    for (size_t i = 0; i < count; ++i) running = (running >> 8) ^ table[(running ^ bytes[i]) & 0xFFu];
    return running;
}

uint32_t Crc32End(uint32_t running)
{
    return running ^ 0xFFFFFFFFu;
}

uint32_t Crc32Of(const uint8_t* bytes, size_t count)
{
    return Crc32End(Crc32Update(Crc32Begin(), bytes, count));
}
