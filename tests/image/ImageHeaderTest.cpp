// Parsing the 512-byte header into a record: every field at its offset,
// little-endian numbers, the revision bytes, the boot loader presence rule,
// and a partition count that claims more entries than the header holds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ImageBuilder.h"
#include "image/ImageHeader.h"
#include "image/TFirmwareImage.h"

namespace {

// Checks how the 512-byte header becomes a TImageRecord and how a record becomes header bytes
// again. Header bytes are laid out by hand or cut from a BuildImage result, then decoded with a
// new CRC table into an empty record whose fields are compared. One test goes through ParseHeader
// instead; that needs a TFirmwareImage with a selected record, so it first lets ReadAndValidate
// fail on a missing file. The last test covers the list of file names and needs no header.
std::vector<uint8_t> HeaderOf(const TImagePlan& plan)
{
    std::vector<uint8_t> bytes = BuildImage(plan);
    bytes.resize(ImageHeaderLayout::Size);
    return bytes;
}

TImageRecord Decode(const std::vector<uint8_t>& header)
{
    const TCrc32Table table;
    TImageRecord record;
    DecodeImageHeader(header.data(), table, record);
    return record;
}

} // namespace

TEST(ImageHeader, FieldsComeFromTheirOffsets)
{
    std::vector<uint8_t> header(512, 0);
    // Neighbouring fields hold different values, so a decoder that swaps two of them or reads one
    // byte off fails here. Bytes 12..15 are 00 02 01 00, which read little-endian give a total
    // size of 0x00010200.
    const uint8_t fixed[32] = {0x78, 0x56, 0x34, 0x12, 1, 0x06, 2, 0x09, 5,   7,   2,   1,   0x00, 0x02, 0x01, 0x00,
                               1,    2,    3,    4,    5, 6,    7, 8,    'Q', 'R', 'S', 'T', 0,    0,    0,    0x80};
    memcpy(header.data(), fixed, sizeof fixed);
    // An entry is 12 bytes: offset, size and CRC, 4 bytes each. The table starts at byte 32, so 40
    // entries fill the header exactly: 32 + 40 * 12 = 512.
    const uint8_t entries[24] = {0x00, 0x02, 0, 0, 0x10, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE,
                                 0x10, 0x02, 0, 0, 0x20, 0, 0, 0, 0x01, 0x00, 0x00, 0x00};
    memcpy(header.data() + 32, entries, sizeof entries);
    const TImageRecord record = Decode(header);

    EXPECT_EQ(record.headerCrc, 0x12345678u);
    EXPECT_EQ(record.headerVersion, 1);
    EXPECT_EQ(record.imageType, 6u);
    EXPECT_EQ(record.partitionCount, 2);
    EXPECT_EQ(record.reservedByte, 9);
    EXPECT_EQ(record.fwMajor, 5);
    EXPECT_EQ(record.fwMinor, 7);
    EXPECT_EQ(record.fwRevisionLow, 2);
    EXPECT_EQ(record.fwRevisionHigh, 1);
    EXPECT_EQ(record.fwRevisionHigh * 256 + record.fwRevisionLow, 258);
    EXPECT_EQ(record.totalImageSize, 0x00010200u);
    EXPECT_EQ(memcmp(record.bootMajorVersion, fixed + 16, 4), 0);
    EXPECT_EQ(memcmp(record.bootMinorVersion, fixed + 20, 4), 0);
    EXPECT_EQ(memcmp(record.boardType, "QRST", 4), 0);
    EXPECT_EQ(record.reservedWord, 0x80000000u);
    ASSERT_EQ(record.partitionOffsets.size(), 2u);
    EXPECT_EQ(record.partitionOffsets[0], 0x200u);
    EXPECT_EQ(record.partitionSizes[0], 0x10u);
    EXPECT_EQ(record.partitionCrcs[0], 0xDEADBEEFu);
    EXPECT_EQ(record.partitionOffsets[1], 0x210u);
    EXPECT_EQ(record.partitionSizes[1], 0x20u);
    EXPECT_EQ(record.partitionCrcs[1], 1u);
    // The CRC skips its own 4 bytes and covers the other 508. The stored 0x12345678 is not the
    // computed value, and decoding keeps both side by side without rejecting the header.
    EXPECT_EQ(record.computedHeaderCrc, ReferenceCrc32(header.data() + 4, 508));
    EXPECT_EQ(record.hasBootVersions, 0); // two partitions only
}

TEST(ImageHeader, BootLoaderPresenceRule)
{
    // Boot versions count as present only with at least three partitions and a nonzero byte among
    // 16..23. The rows try both ends of that range, and partition counts on both sides of three.
    struct Case {
        int partitions;
        int nonZeroByte; // 16..23, or -1 for none
        uint8_t expected;
    };
    const Case cases[] = {
        {2, 16, 0}, {3, -1, 0}, {3, 19, 1}, {3, 16, 1}, {3, 23, 1}, {40, 20, 1}, {1, 22, 0}, {0, 17, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> header(512, 0);
        header[6] = static_cast<uint8_t>(c.partitions);
        if (c.nonZeroByte >= 0) header[c.nonZeroByte] = 0x01;
        EXPECT_EQ(Decode(header).hasBootVersions, c.expected)
            << "partitions " << c.partitions << " byte " << c.nonZeroByte;
    }
}

TEST(ImageHeader, ZeroHeaderWithCorrectCrcParses)
{
    std::vector<uint8_t> header(512, 0);
    // The field is still zero at this point, but the CRC starts at byte 4, so storing the result
    // in bytes 0..3 afterwards does not change it.
    const uint32_t crc = ReferenceCrc32(header.data() + 4, 508);
    for (int index = 0; index < 4; ++index) header[index] = static_cast<uint8_t>(crc >> (8 * index));
    TTemporaryFolder folder;
    TFirmwareImage image;
    ASSERT_EQ(image.CreateFileList(), rcSuccess);
    image.AddFileName(folder.File("missing.bin").c_str());
    ASSERT_EQ(image.ReadAndValidate(), rcOpenInputFileFailed); // gives the object its records
    // Selecting works only once records exist; before validation GetCurrentRecord stays null, as
    // the file list test shows.
    image.SelectRecord(0);
    ASSERT_NE(image.GetCurrentRecord(), nullptr);
    // A partition count of 0 is no parse error. ReadAndValidate is what refuses such an image,
    // with its own message.
    EXPECT_EQ(image.ParseHeader(header.data()), rcSuccess);
    EXPECT_EQ(image.GetCurrentRecord()->headerCrc, crc);
    EXPECT_EQ(image.GetCurrentRecord()->computedHeaderCrc, crc);
    EXPECT_EQ(image.GetCurrentRecord()->partitionCount, 0);
    EXPECT_TRUE(image.GetCurrentRecord()->partitionOffsets.empty());
}

TEST(ImageHeader, PartitionCountBeyondTheHeaderReadsOnlyWhatFits)
{
    // The header lies at the very end of its own allocation, so a read past
    // byte 511 leaves it (and fails under the address sanitizer).
    for (int count : {40, 41, 255}) {
        std::unique_ptr<uint8_t[]> header(new uint8_t[512]);
        // Each byte holds its own index modulo 256, so a value shows where it was read: bytes
        // 508..511 are FC FD FE FF, or 0xFFFEFDFC little-endian.
        for (int index = 0; index < 512; ++index) header[index] = static_cast<uint8_t>(index);
        header[6] = static_cast<uint8_t>(count);
        const TCrc32Table table;
        TImageRecord record;
        DecodeImageHeader(header.get(), table, record);
        // The claimed count is kept as it stands, even at 255, while the entry vectors stop at 40.
        // Validation needs the claimed number to report a table that does not fit.
        EXPECT_EQ(record.partitionCount, count);
        ASSERT_EQ(record.partitionSizes.size(), 40u) << count;
        // Entry 40 ends at byte 511: its CRC is bytes 508..511.
        EXPECT_EQ(record.partitionCrcs[39], 0xFFFEFDFCu) << count;
    }
}

TEST(ImageHeader, EncodeThenDecodeKeepsEveryField)
{
    TImagePlan plan;
    plan.imageType = 0x42;
    plan.bootMajor[0] = 1;
    plan.bootMajor[3] = 9;
    plan.bootMinor[2] = 0x1F;
    plan.fwRevision = 0xABCD;
    const std::vector<uint8_t> header = HeaderOf(plan);
    const TImageRecord first = Decode(header);
    // The 0xEE filler shows a byte that EncodeImageHeader leaves unwritten: the three default
    // partitions leave 37 entries unused, and those must come out as zeros to equal the built
    // header.
    std::vector<uint8_t> again(512, 0xEE);
    EncodeImageHeader(first, again.data());
    EXPECT_EQ(again, header);
    // The default plan has three partitions and the boot bytes set above are not all zero, so both
    // halves of the presence rule hold.
    EXPECT_EQ(first.hasBootVersions, 1);
    EXPECT_EQ(first.fwRevisionHigh, 0xAB);
    EXPECT_EQ(first.fwRevisionLow, 0xCD);
    EXPECT_EQ(first.headerCrc, first.computedHeaderCrc);
}

TEST(ImageFileList, NamesAreKeptAsGiven)
{
    TFirmwareImage image;
    image.AddFileName("ignored.bin"); // no list yet
    ASSERT_EQ(image.CreateFileList(), rcSuccess);
    ASSERT_NE(image.GetFileList(), nullptr);
    EXPECT_EQ(image.GetFileList()->count, 0);
    image.AddFileName("");
    image.AddFileName(nullptr);
    EXPECT_EQ(image.GetFileList()->count, 0);
    image.AddFileName("a.bin");
    // The list holds one name: a later one replaces the earlier, so the count stays 1. The percent
    // signs must come back untouched, which shows the name is not used as a format string.
    image.AddFileName("b%s%n.bin");
    EXPECT_EQ(image.GetFileList()->count, 1);
    EXPECT_EQ(image.GetFileList()->names[0], "b%s%n.bin");
    image.SelectRecord(0);
    EXPECT_EQ(image.GetCurrentRecord(), nullptr); // no records before validation
    EXPECT_EQ(image.FreeFileList(), rcSuccess);
    EXPECT_EQ(image.GetFileList(), nullptr);
}
