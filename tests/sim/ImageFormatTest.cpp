// The image tool's CRC-32 and header encoding: check values, every field at
// its offset, and the files the tool writes, correct and damaged.
#include "Crc32.h"
#include "ModelHarness.h"
#include "ImageBuilder.h"
#include "ImageHeader.h"
#include "ImageOptions.h"
#include "support/ProcessRunner.h"
#include "TImageCheck.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Bit by bit, without a table, so the table-driven code is checked against
// a second way of computing the same sum.
uint32_t BitwiseCrc32(const uint8_t* bytes, size_t count)
{
    // Starting from all ones and inverting at the end is part of CRC-32. For no bytes at all, the
    // inversion of 0xFFFFFFFF gives 0, the value expected for the empty text below.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // The subtraction turns the lowest bit into a mask: 1 becomes 0xFFFFFFFF and applies the
        // polynomial, 0 stays 0 and leaves just the shift. 0xEDB88320 is the bit-reversed form,
        // which fits shifting to the right.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Does not check bounds: four bytes must exist from `offset` on. The tests assert the image size
// before they use it.
uint32_t ReadLe32(const std::vector<uint8_t>& bytes, size_t offset)
{
    return GetImageLe32(bytes.data() + offset);
}

std::vector<uint8_t> Build(const std::vector<std::string>& arguments)
{
    return BuildFromOptions(arguments);
}

} // namespace

TEST(ImageToolCrc32, KnownCheckValues)
{
    struct TCase {
        std::string text;
        uint32_t crc;
    };
    // The digits 1 to 9 are the customary check input for CRC-32. The empty text makes sure that a
    // zero length is handled.
    const TCase cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& item : cases) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(item.text.data());
        EXPECT_EQ(Crc32Of(bytes, item.text.size()), item.crc) << item.text;
    }
}

TEST(ImageToolCrc32, PiecewiseEqualsWholeAndBitwise)
{
    std::vector<uint8_t> data(5000);
    // Steps of 7 modulo 256 pass through every byte value, as 7 is odd, so each entry of a
    // 256-entry table could be needed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    uint32_t running = Crc32Begin();
    // 1234 is not a multiple of four, so the running value has to carry over correctly at an
    // uneven boundary.
    running = Crc32Update(running, data.data(), 1234);
    running = Crc32Update(running, data.data() + 1234, data.size() - 1234);
    // The two checks complement each other: this one compares the tool with itself in pieces and
    // whole, the next one with an independent calculation.
    EXPECT_EQ(Crc32End(running), Crc32Of(data.data(), data.size()));
    EXPECT_EQ(Crc32Of(data.data(), data.size()), BitwiseCrc32(data.data(), data.size()));
}

TEST(ImageToolHeader, EveryFieldAtItsOffset)
{
    // The bytes within each multi-byte value differ, so a reversed order or a swapped field shows.
    // For instance 0x11223344 must put 0x44 at offset 0 and 0x11 at offset 3.
    TImageHeaderFields fields;
    fields.headerCrc = 0x11223344u;
    fields.headerVersion = 0x05;
    fields.imageType = 0x1F;
    fields.partitionCount = 2;
    fields.reservedByte = 0x77;
    fields.fwMajor = 3;
    fields.fwMinor = 9;
    fields.fwRevision = 0x0102;
    fields.totalImageSize = 0xA0B0C0D0u;
    fields.bootMajor = {1, 2, 3, 4};
    fields.bootMinor = {5, 6, 7, 8};
    fields.boardType = {'A', 'B', 'C', 'D'};
    fields.reservedWord = 0xDEADBEEFu;
    // Entries start at offset 32 and take 12 bytes: offset, size and CRC, four bytes each, low
    // byte first. The second one therefore starts at 44, with its size at 48 and its CRC at 52.
    fields.partitions = {{0x200, 0x300, 0xCAFEBABEu}, {0x500, 0x10, 0x01020304u}};
    std::vector<uint8_t> header(ImageHeaderSize);
    EncodeImageHeader(fields, header.data());

    struct TByte {
        size_t offset;
        uint8_t value;
    };
    // Mostly the first and last byte of each field. Offset 56 lies just past the two partition
    // entries and 511 is the end of the header; both must still be zero.
    const TByte bytes[] = {
        {0, 0x44},  {3, 0x11},  {4, 0x05},  {5, 0x1F},  {6, 2},     {7, 0x77},   {8, 3},     {9, 9},     {10, 0x02},
        {11, 0x01}, {12, 0xD0}, {15, 0xA0}, {16, 1},    {19, 4},    {20, 5},     {23, 8},    {24, 'A'},  {27, 'D'},
        {28, 0xEF}, {31, 0xDE}, {32, 0x00}, {33, 0x02}, {36, 0x00}, {37, 0x03},  {40, 0xBE}, {43, 0xCA}, {44, 0x00},
        {45, 0x05}, {48, 0x10}, {52, 0x04}, {55, 0x01}, {56, 0x00}, {511, 0x00},
    };
    for (const auto& item : bytes) EXPECT_EQ(header[item.offset], item.value) << "offset " << item.offset;

    TImageHeaderFields decoded;
    DecodeImageHeader(header.data(), decoded);
    EXPECT_EQ(decoded.fwRevision, 0x0102);
    EXPECT_EQ(decoded.totalImageSize, 0xA0B0C0D0u);
    // Asserted because the lines below index the second entry, which would be out of range if
    // fewer had been decoded.
    ASSERT_EQ(decoded.partitions.size(), 2u);
    EXPECT_EQ(decoded.partitions[1].offset, 0x500u);
    EXPECT_EQ(decoded.partitions[1].crc, 0x01020304u);
}

TEST(ImageToolHeader, BootVersionsCountFromThreePartitions)
{
    struct TCase {
        uint8_t count;
        size_t nonZeroByte;
        bool expected;
    };
    // With two partitions a set byte does not count; from three on it does. Bytes 19 and 23 are
    // the last of the two boot version fields, and 40 is the highest partition count the image
    // check accepts.
    const TCase cases[] = {{2, 16, false}, {3, 19, true}, {3, 23, true}, {3, 99, false}, {40, 20, true}};
    for (const auto& item : cases) {
        std::vector<uint8_t> header(ImageHeaderSize, 0);
        header[OffsetPartitionCount] = item.count;
        // An offset above 23 sets nothing, so the case with 99 stands for a header with three
        // partitions whose boot versions are all zero.
        if (item.nonZeroByte < ImageHeaderSize && item.nonZeroByte <= 23) header[item.nonZeroByte] = 1;
        TImageHeaderFields fields;
        DecodeImageHeader(header.data(), fields);
        EXPECT_EQ(HeaderHasBootVersions(fields), item.expected) << int(item.count) << " " << item.nonZeroByte;
    }
}

TEST(ImageTool, LaysOutPartitionsWithCorrectSums)
{
    const auto image =
        Build({"--fw-version", "2.3.258", "--boot-version", "1.0.5/2.0.1", "--board", "XY", "--image-type", "0x1F",
               "--partition", "size=1000", "--partition", "size=100,pattern=0xAB", "--partition", "size=3000,seed=7"});
    // The partitions follow the header and each other without padding: 512 + 1000 + 100 + 3000 =
    // 4612 bytes.
    ASSERT_EQ(image.size(), 512u + 1000 + 100 + 3000);
    // The header's sum covers its bytes 4 to 511. The first four hold the sum itself and cannot be
    // part of it.
    EXPECT_EQ(ReadLe32(image, 0), BitwiseCrc32(image.data() + 4, 508));
    EXPECT_EQ(image[4], 1);
    EXPECT_EQ(image[5], 0x1F);
    EXPECT_EQ(image[6], 3);
    EXPECT_EQ(image[8], 2);
    EXPECT_EQ(image[9], 3);
    EXPECT_EQ(image[10], 2); // revision 258, low byte first
    EXPECT_EQ(image[11], 1);
    EXPECT_EQ(ReadLe32(image, 12), image.size());
    // Of the boot versions 1.0.5 and 2.0.1, the first starts at offset 16 and the second at 20.
    EXPECT_EQ(image[16], 1);
    EXPECT_EQ(image[18], 5);
    EXPECT_EQ(image[20], 2);
    EXPECT_EQ(image[24], 'X');
    // A board name shorter than four letters is filled up with zero bytes.
    EXPECT_EQ(image[26], 0);
    // Each offset is the end of the partition before it: 512 + 1000 = 1512, and 1512 + 100 = 1612.
    const uint32_t expectedOffsets[] = {512, 1512, 1612};
    const uint32_t expectedSizes[] = {1000, 100, 3000};
    for (size_t i = 0; i < 3; ++i) {
        const size_t entry = 32 + 12 * i;
        EXPECT_EQ(ReadLe32(image, entry), expectedOffsets[i]);
        EXPECT_EQ(ReadLe32(image, entry + 4), expectedSizes[i]);
        EXPECT_EQ(ReadLe32(image, entry + 8), BitwiseCrc32(image.data() + expectedOffsets[i], expectedSizes[i]));
    }
    // First and last byte of the second partition, which runs from 1512 to 1611, so the pattern is
    // known to reach both ends.
    EXPECT_EQ(image[1512], 0xAB);
    EXPECT_EQ(image[1611], 0xAB);
    // With no board passed there is nothing to compare the name XY with, so the check can succeed.
    EXPECT_TRUE(CheckFirmwareImage(image, nullptr).valid);
}

TEST(ImageTool, SeedsGiveRepeatableDifferentBytes)
{
    const auto first = Build({"--partition", "size=256,seed=5"});
    const auto again = Build({"--partition", "size=256,seed=5"});
    const auto other = Build({"--partition", "size=256,seed=6"});
    EXPECT_EQ(first, again);
    // Compares what follows the 512-byte header, so the difference has to be in the partition's
    // own bytes.
    EXPECT_NE(std::vector<uint8_t>(first.begin() + 512, first.end()),
              std::vector<uint8_t>(other.begin() + 512, other.end()));
}

// Each kind of damage must be what the BMC's check finds first.
TEST(ImageTool, DamageOptionsBreakWhatTheyName)
{
    struct TCase {
        std::vector<std::string> options;
        std::string problem;
    };
    // The undamaged image has 512 + 4096 = 4608 bytes. Appending 512 gives 5120, so the total is
    // set to match and the check gets as far as the surplus data. Flipping byte 600 hits the
    // partition, byte 8 the header. Offset 100 would place the partition inside the header.
    const TCase cases[] = {
        {{"--bad-header-crc"}, "header CRC mismatch"},
        {{"--header-crc", "0x12345678"}, "header CRC mismatch"},
        {{"--header-version", "2"}, "unknown header version"},
        {{"--partition-count", "0"}, "bad partition count"},
        {{"--partition-count", "41"}, "bad partition count"},
        {{"--total-size", "9999"}, "total image size does not match the data received"},
        {{"--truncate", "1000"}, "total image size does not match the data received"},
        {{"--bad-partition-crc", "1"}, "partition CRC mismatch"},
        {{"--partition-crc", "1=0"}, "partition CRC mismatch"},
        {{"--partition-size", "1=0"}, "bad partition table"},
        {{"--partition-offset", "1=100"}, "bad partition table"},
        {{"--flip-byte", "600"}, "partition CRC mismatch"},
        {{"--flip-byte", "8"}, "header CRC mismatch"},
        {{"--append", "512", "--total-size", "5120"}, "data beyond the last partition"},
        {{"--board", "ZZZZ"}, "image built for another board"},
    };
    const std::array<uint8_t, 4> board{'V', 'L', 'M', '1'};
    for (const auto& item : cases) {
        auto options = item.options;
        // The partition goes in front, so that options which refer to partition 1 come after the
        // one that creates it.
        options.insert(options.begin(), {"--partition", "size=4096"});
        const auto image = Build(options);
        const auto result = CheckFirmwareImage(image, &board);
        EXPECT_FALSE(result.valid) << item.options[0];
        EXPECT_EQ(result.problem, item.problem) << item.options[0];
    }
}

TEST(ImageTool, MissingZeroFillIsAccepted)
{
    // 512 + 1000 bytes, total given as the next multiple of 512: the BMC
    // accepts it, as the zero fill at the end may be left out.
    const auto image = Build({"--partition", "size=1000", "--total-size", "1536"});
    EXPECT_TRUE(CheckFirmwareImage(image, nullptr).valid);
    // The content ends at 1512, and the next multiple of 512 is 1536. A total of 2048 is one step
    // further, more than missing zero fill can explain.
    const auto tooLarge = Build({"--partition", "size=1000", "--total-size", "2048"});
    EXPECT_FALSE(CheckFirmwareImage(tooLarge, nullptr).valid);
}

TEST(ImageTool, RefusesBadOptions)
{
    struct TCase {
        std::vector<std::string> arguments;
    };
    // Several cases go just past what the header can hold: 256 does not fit the single byte of the
    // major version, and TOOLONG exceeds the four letters of the board. Partitions are numbered
    // from 1, so 0 names none. The last case is an empty command line.
    const TCase cases[] = {
        {{"--fw-version", "1.2"}},
        {{"-o", "x", "--fw-version", "256.0.0"}},
        {{"-o", "x", "--board", "TOOLONG"}},
        {{"-o", "x", "--partition", "size=10,file=a"}},
        {{"-o", "x", "--partition", "pattern=1"}},
        {{"-o", "x", "--bad-partition-crc", "0"}},
        {{"-o", "x", "--no-such-option"}},
        {{"-o", "x", "--image-type"}},
        {{}},
    };
    for (const auto& item : cases) {
        TImageLayout layout;
        bool help = false;
        std::string error;
        EXPECT_FALSE(ParseImageOptions(item.arguments, layout, help, error));
        // A refusal must come with a message, as the return value alone would not tell the user
        // which option is wrong.
        EXPECT_FALSE(error.empty());
    }
}

TEST(ImageTool, ProgramWritesTheFileAndPartitionFromFile)
{
    TTemporaryFolder folder;
    WriteBinaryFile(folder.File("part.bin"), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    TProcessRequest request;
    request.program = BuildPath("bin/tarvikimg");
    request.arguments = {"-o",          folder.File("image.bin"),          "--fw-version", "4.5.6",
                         "--partition", "file=" + folder.File("part.bin"), "--print"};
    request.timeoutSeconds = 20;
    const TProcessResult result = RunProcess(request);
    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_NE(result.output.find("firmware         4.5.6"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("(matches)"), std::string::npos);

    std::ifstream file(folder.File("image.bin"), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Header plus the nine bytes of part.bin: 512 + 9 = 521, again without padding.
    ASSERT_EQ(image.size(), 521u);
    EXPECT_EQ(image[512], 1);
    // Offset 40 is the CRC in the first partition entry, eight bytes after the entry's start at
    // 32.
    EXPECT_EQ(ReadLe32(image, 40), BitwiseCrc32(image.data() + 512, 9));

    // Just the arguments are replaced, so program and time limit carry over. The exit code
    // separates the two failures: 1 when the work fails, here on a missing input file, and 2 for a
    // command line it does not understand.
    request.arguments = {"-o", folder.File("x.bin"), "--partition", "file=" + folder.File("missing")};
    EXPECT_EQ(RunProcess(request).exitCode, 1);
    request.arguments = {"--bogus"};
    EXPECT_EQ(RunProcess(request).exitCode, 2);
}
