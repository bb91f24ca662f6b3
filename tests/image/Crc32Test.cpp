// The CRC-32 of the image format: the known check value, the byte table, and
// the eight-byte folding against a bit-at-a-time reference for every length
// and alignment that reaches its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "ImageBuilder.h"
#include "image/Crc32.h"
#include "image/TFirmwareImage.h"

namespace {

std::vector<uint8_t> PseudoRandomBytes(size_t count, uint32_t seed)
{
    std::vector<uint8_t> data(count);
    for (uint8_t& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return data;
}

} // namespace

TEST(Crc32, KnownValues)
{
    const TCrc32Table table;
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.text);
        EXPECT_EQ(table.Update(0, data, strlen(c.text)), c.crc) << c.text;
    }
}

TEST(Crc32, ByteTableIsTheReflectedTable)
{
    const TCrc32Table table;
    EXPECT_EQ(table.Entry(0), 0x00000000u);
    EXPECT_EQ(table.Entry(1), 0x77073096u);
    EXPECT_EQ(table.Entry(128), 0xEDB88320u);
    EXPECT_EQ(table.Entry(255), 0x2D02EF8Du);
    for (int index = 0; index < 256; ++index) {
        uint32_t value = static_cast<uint32_t>(index);
        for (int bit = 0; bit < 8; ++bit) value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        ASSERT_EQ(table.Entry(static_cast<uint8_t>(index)), value) << index;
    }
}

TEST(Crc32, FoldingMatchesReferenceForEveryLengthAndAlignment)
{
    const TCrc32Table table;
    const std::vector<uint8_t> data = PseudoRandomBytes(300, 12345);
    for (size_t start = 0; start < 8; ++start) {
        for (size_t length = 0; length + start <= 40; ++length) {
            ASSERT_EQ(table.Update(0, data.data() + start, length), ReferenceCrc32(data.data() + start, length))
                << "start " << start << " length " << length;
        }
    }
    EXPECT_EQ(table.Update(0, data.data() + 3, 297), ReferenceCrc32(data.data() + 3, 297));
}

TEST(Crc32, ContinuingGivesTheCrcOfTheWhole)
{
    const TCrc32Table table;
    const auto* text = reinterpret_cast<const uint8_t*>("123456789");
    for (size_t split = 0; split <= 9; ++split) {
        const uint32_t first = table.Update(0, text, split);
        EXPECT_EQ(table.Update(first, text + split, 9 - split), 0xCBF43926u) << split;
    }
}

TEST(Crc32, ImageObjectComputesAndRefusesAbsentArguments)
{
    TFirmwareImage image;
    const auto* text = reinterpret_cast<const uint8_t*>("123456789");
    uint32_t value = 0;
    EXPECT_EQ(image.ComputeCrc32(text, 9, &value), rcSuccess);
    EXPECT_EQ(value, 0xCBF43926u);
    EXPECT_EQ(image.ComputeCrc32(nullptr, 9, &value), rcFailed);
    EXPECT_EQ(image.ComputeCrc32(text, 9, nullptr), rcFailed);
    EXPECT_EQ(image.ComputeCrc(image.ComputeCrc(0, text, 4), text + 4, 5), 0xCBF43926u);

    const std::vector<uint8_t> zeros(1000, 0);
    ASSERT_EQ(image.ComputeCrc32(zeros.data(), zeros.size(), &value), rcSuccess);
    EXPECT_EQ(value, ReferenceCrc32(zeros));
}

// Zero bytes folded in without being stored give what the tables give over
// stored zeros, for short and long runs and after any start value; runs too
// long to store are checked against values computed once over real zeros.
TEST(Crc32, ZeroTailWithoutStoringIt)
{
    const TCrc32Table table;
    const std::vector<uint8_t> zeros((1u << 20) + 3, 0);
    const auto* text = reinterpret_cast<const uint8_t*>("123456789");
    const uint32_t starts[] = {0, table.Update(0, text, 9), 0xFFFFFFFFu};
    const uint64_t counts[] = {0, 1, 2, 3, 7, 8, 511, 512, 513, 4096, 65535, 1u << 20, (1u << 20) + 3};
    for (const uint32_t start : starts) {
        for (const uint64_t count : counts) {
            EXPECT_EQ(AppendZeroBytes(start, count), table.Update(start, zeros.data(), static_cast<size_t>(count)))
                << start << " " << count;
        }
    }
    const struct {
        uint64_t count;
        uint32_t crc; // zlib's crc32 over that many real zero bytes
    } longRuns[] = {{0xFFFFFFFEull, 0x0F6A7026u}, {0x80000001ull, 0xC64E0E30u}, {0xFFFFFDFFull, 0x97FE0594u}};
    for (const auto& run : longRuns) EXPECT_EQ(AppendZeroBytes(0, run.count), run.crc) << run.count;
    EXPECT_EQ(AppendZeroBytes(AppendZeroBytes(starts[1], 0x7FFFFFFFull), 0x80000001ull),
              AppendZeroBytes(starts[1], 0x100000000ull));
}

// The partition CRC, from whichever library the build chose, gives zlib's
// values and the tables' for every length and alignment around the block
// sizes the fast libraries fold in, for large buffers and when a CRC is
// continued from any value.
TEST(Crc32, PartitionCrcGivesZlibsValues)
{
    const TCrc32Table table;
    const std::vector<uint8_t> data = PseudoRandomBytes((1u << 22) + 77, 987654321);
    for (size_t start = 0; start < 64; ++start) {
        for (size_t length = 0; length + start <= 1100; length += (length < 300 ? 1 : 61)) {
            const uint8_t* bytes = data.data() + start;
            const uint32_t expected = static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(length)));
            ASSERT_EQ(UpdateCrc32(0, bytes, length), expected) << "start " << start << " length " << length;
            ASSERT_EQ(table.Update(0, bytes, length), expected) << "start " << start << " length " << length;
        }
    }
    const uint32_t whole = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(UpdateCrc32(0, data.data(), data.size()), whole);
    for (const size_t split : {size_t{1}, size_t{63}, size_t{1000003}, data.size() - 5}) {
        const uint32_t head = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(split)));
        EXPECT_EQ(UpdateCrc32(head, data.data() + split, data.size() - split), whole) << split;
    }
    TFirmwareImage image;
    uint32_t value = 0;
    ASSERT_EQ(image.ComputeCrc32(data.data(), data.size(), &value), rcSuccess);
    EXPECT_EQ(value, whole);
}

// A partition whose file ends early: its bytes through the partition CRC
// and the rest folded in as zeros give zlib's CRC over the bytes followed
// by real zeros.
TEST(Crc32, PartitionWithZeroTailGivesZlibsValue)
{
    const std::vector<uint8_t> data = PseudoRandomBytes(3u << 20, 4242);
    const size_t partitionLength = (3u << 20) + (1u << 20) + 17;
    std::vector<uint8_t> padded(partitionLength, 0);
    for (const size_t present : {size_t{0}, size_t{1}, size_t{4095}, size_t{1u << 20}, data.size()}) {
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(present), padded.begin());
        std::fill(padded.begin() + static_cast<std::ptrdiff_t>(present), padded.end(), 0);
        const uint32_t expected = static_cast<uint32_t>(crc32(0, padded.data(), static_cast<uInt>(padded.size())));
        EXPECT_EQ(AppendZeroBytes(UpdateCrc32(0, data.data(), present), partitionLength - present), expected)
            << present;
    }
}
