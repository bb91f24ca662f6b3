// Validation of image files: the header tests in their fixed order with the
// exact collected messages, the board type asked of the BMC, the total-size
// rules, the partition CRCs (with zero fill past the end of the file) and the
// limit of the collected error text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ImageBuilder.h"
#include "TableBmc.h"
#include "image/TFirmwareImage.h"
#include "support/CapturedConsole.h"
#include "support/TestFiles.h"

namespace {

// Writes image files with BuildImage, runs them through ReadAndValidate and compares the result
// code, the collected error text, the console output and whether the board type was asked for.
// Validate is the usual path: it captures the console, creates the BMC objects, applies the
// settings and a TBoardAnswer, runs one file and copies the results out before those objects go
// away. The table-driven tests write {F} for the file name in expected texts, and ReplaceAll puts
// the real path in. The last test replaces the BMC by a scripted board-type source.
enum TBoardAnswer { BoardMatches, BoardDiffers, BoardNotSupported, BoardSilent };

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. The searched text must not be empty, because an empty one
// would match forever.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Turns the chosen answer into a table entry. A BMC that replies 0xCC lets the image pass without
// a comparison, while one that does not reply makes validation fail. The two zero bytes after XY
// end the text, so the message shows only XY.
void SetBoardAnswer(TTableBmc& bmc, TBoardAnswer answer)
{
    switch (answer) {
    case BoardMatches: bmc.Answer(SelectorBoardType, {'A', 'B', '1', '2'}); break;
    case BoardDiffers: bmc.Answer(SelectorBoardType, {'X', 'Y', 0, 0}); break;
    case BoardNotSupported: bmc.Answer(SelectorBoardType, {}, 0xCC); break;
    case BoardSilent: bmc.Silence(SelectorBoardType); break;
    }
}

// Closes the collected text of a file that failed with verification on. With verification off it
// is absent, as the row that checks the header CRC without verify shows.
const char* const FailedLine = "\n   Validate image header of {F} : failed\n\n";

struct TValidationCase {
    const char* name;
    // Changes a default plan before the file is written; a row therefore names only what differs
    // from a valid image.
    std::function<void(TImagePlan&)> damage;
    uint8_t imageTypeSetting;
    uint8_t verifyImage;
    TBoardAnswer board;
    TResult result;
    std::string errorText; // {F} stands for the file name
    // Tells how far validation came: a bad header field ends it before the BMC is asked, a wrong
    // header or partition CRC does not.
    bool boardAsked;
};

// Runs one file through ReadAndValidate in debug mode.
struct TValidationRun {
    TResult result = rcSuccess;
    std::string errorText;
    std::string output;
    std::string error;
    std::string reason; // the failure reason kept for the final report
    uint8_t validCount = 0;
    int boardAsked = 0;
    // Stays a default record when the image object has no records.
    TImageRecord first;
};

TValidationRun Validate(const std::string& path, uint8_t imageTypeSetting, uint8_t verifyImage, TBoardAnswer board)
{
    TCapturedConsole console;
    TBmcObjects objects;
    gMessenger->SetMode(modeDebug);
    gConfiguration->SetKeySlot(keyImageType, imageTypeSetting);
    SetBoardAnswer(objects.Bmc(), board);
    gConfiguration->SetVerifyImage(verifyImage);
    gFirmwareImage->AddFileName(path.c_str());
    TValidationRun run;
    run.result = gFirmwareImage->ReadAndValidate();
    run.errorText = gFirmwareImage->GetErrorText();
    run.validCount = gFirmwareImage->GetValidCount();
    run.boardAsked = objects.Bmc().Asked(SelectorBoardType);
    if (gFirmwareImage->GetRecords()) run.first = gFirmwareImage->GetRecords()[0];
    run.output = console.Output();
    run.error = console.Error();
    run.reason = gMessenger->FailureReason();
    return run;
}

void NoDamage(TImagePlan&) {}

} // namespace

// The rows also fix which failures end the run. After a bad header field the board type is not
// asked, yet a wrong header CRC is still reported behind the first message. With good fields the
// board message comes before the header CRC message. Partition CRCs are checked last, and only if
// nothing failed before.
TEST(ImageValidation, TestsRunInOrderAndCollectTheirMessages)
{
    const std::string failed = FailedLine;
    // The default plan gives a file of 512 + 600 + 300 + 124 = 1536 bytes. Shortening the last
    // partition by one byte makes it end at 1535, before the file does, which is refused. Cutting
    // 10 bytes off the file passes the size tests, but the missing pattern bytes then count as
    // zeros and the CRC of partition 3 no longer matches.
    const TValidationCase cases[] = {
        {"valid", NoDamage, 0, 1, BoardMatches, rcSuccess, "", true},
        {"header version", [](TImagePlan& s) { s.headerVersion = 2; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: invalid header version !! \n" + failed, false},
        {"header version and header CRC",
         [](TImagePlan& s) {
             // Two faults at once: the header CRC is still judged after the version failed, so
             // both messages are collected, in this order.
             s.headerVersion = 0;
             s.badHeaderCrc = true;
         },
         0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: invalid header version !! \n\n   {F}: invalid header CRC !! \n" + failed, false},
        {"image type differs from setting", [](TImagePlan& s) { s.imageType = 6; }, 5, 1, BoardMatches, rcErrorInFile,
         "\n   {F}: invalid image type !! (expected type is 0x5, but actual type is 0x6) \n" + failed, false},
        {"image type setting 0 accepts any", [](TImagePlan& s) { s.imageType = 6; }, 0, 1, BoardMatches, rcSuccess, "",
         true},
        {"image type equal to setting", [](TImagePlan& s) { s.imageType = 0xA5; }, 0xA5, 1, BoardMatches, rcSuccess, "",
         true},
        {"reserved byte", [](TImagePlan& s) { s.reservedByte = 1; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: invalid reserved byte in header !! \n" + failed, false},
        {"reserved word", [](TImagePlan& s) { s.reservedWord = 0x01000000; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: invalid reserved byte in header !! \n" + failed, false},
        {"no partition", [](TImagePlan& s) { s.partitionCountOverride = 0; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: cannot find any partition !! \n" + failed, false},
        {"partition table past the header", [](TImagePlan& s) { s.partitionCountOverride = 41; }, 0, 1, BoardMatches,
         rcErrorInFile, "\r   {F}: the partition table of 41 partitions does not fit in the header !! \n" + failed,
         false},
        {"partition of size 0", [](TImagePlan& s) { s.zeroSizePartition = 2; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: the size of partition 2 = 0 !! \n" + failed, false},
        {"last partition ends before the file", [](TImagePlan& s) { s.lastPartitionSizeDelta = -1; }, 0, 1,
         BoardMatches, rcErrorInFile,
         "\r   {F}: the firmware image file size is greater than the sum of header size and all partitions' size "
         "!! \n" +
             failed,
         false},
        {"total size", [](TImagePlan& s) { s.totalSizeDelta = 1024; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   invalid total image size !! \n" + failed, false},
        {"board type differs", NoDamage, 0, 1, BoardDiffers, rcErrorInFile,
         "\n\r   Error: {F} has invalid board type: AB12, expected: XY \n\n" + failed, true},
        {"board type not supported", NoDamage, 0, 1, BoardNotSupported, rcSuccess, "", true},
        {"board type not readable", NoDamage, 0, 1, BoardSilent, rcErrorInFile,
         "\n\r   Error: fail to get board type! \n\n" + failed, true},
        {"header CRC only", [](TImagePlan& s) { s.badHeaderCrc = true; }, 0, 1, BoardMatches, rcErrorInFile,
         "\n   {F}: invalid header CRC !! \n" + failed, true},
        {"board type and header CRC", [](TImagePlan& s) { s.badHeaderCrc = true; }, 0, 1, BoardDiffers, rcErrorInFile,
         "\n\r   Error: {F} has invalid board type: AB12, expected: XY \n\n\n   {F}: invalid header CRC !! \n" + failed,
         true},
        {"partition CRC", [](TImagePlan& s) { s.badCrcPartition = 2; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: invalid CRC in partition 2 \n" + failed, true},
        {"partition CRC not checked without verify", [](TImagePlan& s) { s.badCrcPartition = 2; }, 0, 0, BoardMatches,
         rcSuccess, "", true},
        {"header CRC checked without verify", [](TImagePlan& s) { s.badHeaderCrc = true; }, 0, 0, BoardMatches,
         rcErrorInFile, "\n   {F}: invalid header CRC !! \n", true},
        {"zero fill past the end of the file", [](TImagePlan& s) { s.zeroTailCut = 100; }, 0, 1, BoardMatches,
         rcSuccess, "", true},
        {"zero fill of several blocks past the end",
         [](TImagePlan& s) {
             s.partitionSizes = {600, 20000};
             s.zeroTailCut = 15000;
             // BuildImage takes the total before it cuts the tail: 512 + 600 + 20000 = 21112.
             // Subtracting the 15000 cut bytes gives 6112, the length of the written file.
             s.totalSizeDelta = -15000; // the header's total is the file's size
         },
         0, 1, BoardMatches, rcSuccess, "", true},
        // Partitions of 2 MiB and more are read into the huge-page buffer.
        {"partitions of several MiB",
         [](TImagePlan& s) {
             // The first partition is 5 bytes longer than 3 MiB, so it ends in a partial block and
             // the second one starts at an odd offset. The second is exactly 2 MiB, the smallest
             // size that uses the large buffer.
             s.partitionSizes = {(3u << 20) + 5, 2u << 20};
         },
         0, 1, BoardMatches, rcSuccess, "", true},
        {"partition of several MiB with a wrong CRC",
         [](TImagePlan& s) {
             s.partitionSizes = {(3u << 20) + 5, 2u << 20};
             // BuildImage flips one bit of the stored CRC and leaves the data alone, so a failure
             // here comes from the comparison itself.
             s.badCrcPartition = 1;
         },
         0, 1, BoardMatches, rcErrorInFile, "\r   {F}: invalid CRC in partition 1 \n" + failed, true},
        {"partition of several MiB ending in zero fill past the end",
         [](TImagePlan& s) {
             s.partitionSizes = {600, 5u << 20};
             // Leaves 2 MiB - 7 bytes of the 5 MiB partition in the file; the other 3 MiB + 7
             // bytes have to be counted as zeros.
             s.zeroTailCut = (3u << 20) + 7;
             s.totalSizeDelta = -static_cast<int64_t>((3u << 20) + 7);
         },
         0, 1, BoardMatches, rcSuccess, "", true},
        // Offset plus size passes 4 GiB: the end is taken whole, not wrapped
        // round to a small number, and the partition lies wholly past the end
        // of the file, so it counts as zeros.
        {"last partition ends beyond 4 GiB",
         [](TImagePlan& s) {
             s.partitionSizes = {600, 300, 512};
             s.zeroTailCut = 512;
             s.totalSizeDelta = -512;
             // 0xFFFFFF00 + 512 is 0x100000100. Wrapped to 32 bits it would be 256, less than the
             // file's 1412 bytes, and the image would be refused as longer than its partitions.
             // The cut tail is the whole partition, so its stored CRC is already that of 512
             // zeros.
             s.lastPartitionOffset = 0xFFFFFF00u;
         },
         0, 1, BoardMatches, rcSuccess, "", true},
        {"file cut inside data", [](TImagePlan& s) { s.bytesCutFromEnd = 10; }, 0, 1, BoardMatches, rcErrorInFile,
         "\r   {F}: invalid CRC in partition 3 \n" + failed, true},
    };
    for (const TValidationCase& c : cases) {
        TTemporaryFolder folder;
        // The %s in the name would garble the messages if the path were ever used as a format
        // string.
        const std::string path = folder.File("fw%s.bin");
        TImagePlan plan;
        // The damage has to be in the plan before WriteImage, which computes the CRCs and the
        // total size from it.
        c.damage(plan);
        WriteImage(path, plan);
        const TValidationRun run = Validate(path, c.imageTypeSetting, c.verifyImage, c.board);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.errorText, ReplaceAll(c.errorText, "{F}", path)) << c.name;
        // Compares only whether the BMC was asked, not how many requests that took.
        EXPECT_EQ(run.boardAsked > 0, c.boardAsked) << c.name;
        EXPECT_EQ(run.validCount, c.result == rcSuccess ? 1 : 0) << c.name;
        // The OK line follows the last partition line and a detail "\n\n".
        const std::string okText = "\n   Validated CRC-32 of all partitions successful\n" + std::string("\n\n") +
                                   "\n   Validate image header of " + path + " : OK\n";
        const bool okLine = run.output.find(okText) != std::string::npos;
        // Without verification a good image also returns rcSuccess, but the OK line is not
        // printed.
        EXPECT_EQ(okLine, c.result == rcSuccess && c.verifyImage == 1) << c.name;
        const bool crcChecked = run.output.find("\n   Check Partition CRC: \n") != std::string::npos;
        // Partition CRCs are reached only with verification on, a board type that matches or is
        // not supported, and a correct header CRC. A wrong partition CRC still counts as checked.
        EXPECT_EQ(crcChecked, c.verifyImage == 1 && c.boardAsked && c.board != BoardDiffers && c.board != BoardSilent &&
                                  !plan.badHeaderCrc)
            << c.name;
        // The validation messages go to the collected text and must not appear on the error
        // stream. A message dropped for lack of room would show up here.
        EXPECT_EQ(run.error, "") << c.name;
    }
}

// A valid image extended past 4 GiB is another file: its true length fails
// the first check it cannot pass, and it is never validated as the small
// image its low 32 bits would describe.
TEST(ImageValidation, FilesOfFourGiBOrMoreAreNoImages)
{
    const uint64_t fourGiB = 0x100000000ull;
    // Refused by the end test: the partitions end at 66048, far before the true end of the file.
    const std::string tooLong =
        "\r   {F}: the firmware image file size is greater than the sum of header size and all partitions' size !! \n";
    struct Case {
        const char* name;
        uint32_t lastPartitionOffset; // 0: where it lies
        uint64_t fileLength;
        std::string errorText;
    };
    // The low 32 bits of the first two lengths are 66048, exactly the size of the valid image. A
    // length cut to 32 bits would therefore let them pass.
    const Case cases[] = {
        {"4 GiB + 66048", 0, fourGiB + 66048, tooLong},
        {"8 GiB + 66048", 0, 2 * fourGiB + 66048, tooLong},
        // A table that claims up to 8 GiB passes the end test; the 32-bit
        // total size cannot describe the file.
        {"partition reaching 8 GiB", 0xFFFFFFFFu, fourGiB + 66048, "\r   invalid total image size !! \n"},
    };
    for (const Case& c : cases) {
        TTemporaryFolder folder;
        const std::string path = folder.File("big.bin");
        TImagePlan plan;
        plan.partitionSizes = {32768, 32768}; // 66,048 bytes with the header
        if (c.lastPartitionOffset != 0) {
            plan.lastPartitionOffset = c.lastPartitionOffset;
            // BuildImage adds this to the true 32768, so the header claims a size of 0xFFFFFFFF.
            // With the offset 0xFFFFFFFF the partition ends at 0x1FFFFFFFE, beyond the file, and
            // only the total size of 66048 is left to fail.
            plan.lastPartitionSizeDelta = 0xFFFFFFFFll - 32768;
        }
        WriteImage(path, plan);
        // The short file has to pass first, so that the later failure can come only from the added
        // length. The third row is left out: its stored CRC belongs to the 32768 pattern bytes,
        // not to the range the header claims.
        if (c.lastPartitionOffset == 0) {
            ASSERT_EQ(Validate(path, 0, 1, BoardMatches).result, rcSuccess) << c.name;
        }
        std::filesystem::resize_file(path, c.fileLength); // sparse where the file system allows
        // The same path is validated again with new objects, so nothing is carried over from the
        // successful run.
        const TValidationRun run = Validate(path, 0, 1, BoardMatches);
        EXPECT_EQ(run.result, rcErrorInFile) << c.name;
        EXPECT_EQ(run.errorText, ReplaceAll(c.errorText + FailedLine, "{F}", path)) << c.name;
        EXPECT_EQ(run.validCount, 0) << c.name;
        EXPECT_EQ(run.output.find(" : OK\n"), std::string::npos) << c.name;
    }
}

// A 1 KiB file whose header claims 40 partitions of 4 GiB - 1 bytes at
// offset 0xFFFFFFFF: every partition is zero fill past the end of the file.
// The result is the same as if the zeros were stored, without holding or
// reading them (this took minutes when the zeros went through the CRC).
TEST(ImageValidation, HugeZeroTailsValidateWithoutBeingHeld)
{
    // Zero bytes step the CRC register through a cycle of 0xFFFFFFFF states. After 0xFFFFFFFF zero
    // bytes it is back at its start value 0xFFFFFFFF, and the final inversion gives 0.
    const uint32_t zerosCrc = 0x00000000u; // zlib's crc32 of 0xFFFFFFFF zero bytes
    for (const bool crcMatches : {true, false}) {
        TTemporaryFolder folder;
        const std::string path = folder.File("tail.bin");
        // The record is filled by hand because BuildImage would have to hold the contents of each
        // partition, here almost 4 GiB apiece.
        TImageRecord record;
        record.headerVersion = 1;
        record.partitionCount = 40;
        // Equals the file length, so the total-size test passes and the run gets as far as the
        // partition CRCs.
        record.totalImageSize = 1024;
        memcpy(record.boardType, "AB12", 4);
        for (int index = 0; index < 40; ++index) {
            record.partitionOffsets.push_back(0xFFFFFFFFu);
            record.partitionSizes.push_back(0xFFFFFFFFu);
            // In the second pass only the last CRC is wrong, by one bit. An error naming partition
            // 40 then shows that the 39 before it were checked and accepted.
            record.partitionCrcs.push_back(crcMatches || index < 39 ? zerosCrc : zerosCrc ^ 1u);
        }
        std::vector<uint8_t> bytes(1024, 0);
        EncodeImageHeader(record, bytes.data());
        // The CRC is taken from the encoded bytes, so it must follow EncodeImageHeader, and it is
        // stored last because encoding also writes the CRC field.
        const uint32_t headerCrc = ReferenceCrc32(bytes.data() + 4, ImageHeaderLayout::Size - 4);
        for (int index = 0; index < 4; ++index) bytes[index] = static_cast<uint8_t>(headerCrc >> (8 * index));
        WriteBinaryFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        const TValidationRun run = Validate(path, 0, 1, BoardMatches);
        EXPECT_EQ(run.result, crcMatches ? rcSuccess : rcErrorInFile);
        EXPECT_EQ(run.errorText,
                  crcMatches
                      ? ""
                      : ReplaceAll("\r   {F}: invalid CRC in partition 40 \n" + std::string(FailedLine), "{F}", path));
    }
}

// The type line is printed only when the setting is 0, so that nothing is compared, and the image
// type is not 0. When a set type differs, the error text carries both values and no detail line
// appears.
TEST(ImageValidation, ImageTypeSettingAndItsDetailLine)
{
    struct Case {
        uint8_t setting;
        uint8_t imageType;
        TResult result;
        const char* detail; // the detail line about the type, or nullptr for none
    };
    // With setting 0 and type 0x06 the line ends in "0x6": the number is printed without a leading
    // zero.
    const Case cases[] = {
        {0, 0x06, rcSuccess, "\n   The image type of {F} is 0x6 \n"},
        {0, 0x00, rcSuccess, nullptr},
        {0x05, 0x05, rcSuccess, nullptr},
        {0x05, 0x06, rcErrorInFile, nullptr},
    };
    for (const Case& c : cases) {
        TTemporaryFolder folder;
        const std::string path = folder.File("type.bin");
        TImagePlan plan;
        plan.imageType = c.imageType;
        WriteImage(path, plan);
        const TValidationRun run = Validate(path, c.setting, 1, BoardMatches);
        const std::string where = std::to_string(c.setting) + "/" + std::to_string(c.imageType);
        EXPECT_EQ(run.result, c.result) << where;
        if (c.detail) {
            EXPECT_NE(run.output.find(ReplaceAll(c.detail, "{F}", path)), std::string::npos) << where << run.output;
        } else {
            // Searches for the fixed part of the line, so it would be found whatever type value it
            // carried.
            EXPECT_EQ(run.output.find("The image type of"), std::string::npos) << where << run.output;
        }
    }
}

TEST(ImageValidation, DetailLinesOfThePartitionCheck)
{
    TTemporaryFolder folder;
    const std::string path = folder.File("fw.bin");
    TImagePlan plan;
    // The header takes 0x200 bytes, so the partitions lie at 0x200 and 0x200 + 0x100 = 0x300, the
    // two offsets expected below.
    plan.partitionSizes = {0x100, 0x80};
    // One good and one bad partition give both forms of the result line in a single run.
    plan.badCrcPartition = 2;
    WriteImage(path, plan);
    const TValidationRun run = Validate(path, 0, 1, BoardMatches);
    const std::string expected =
        "\n   Check Partition CRC: \n"
        "\n   Expected Image Partition Offset = 0x00000200 \n   Expected Image Partition Size = 0x00000100 ";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n   Validate CRC in partition 1 OK\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n   Expected Image Partition Offset = 0x00000300 "), std::string::npos);
    EXPECT_NE(run.output.find("\r   Validating Image Header (Partition 2) ... "), std::string::npos);
    EXPECT_NE(run.output.find("\n   Validate CRC in partition 2 failed\n"), std::string::npos);
    // One failed partition is enough to hold back the closing success line.
    EXPECT_EQ(run.output.find("Validated CRC-32 of all partitions successful"), std::string::npos);

    // The same file is written again with correct CRCs, so the second run differs from the first
    // only in that.
    plan.badCrcPartition = 0;
    WriteImage(path, plan);
    const TValidationRun good = Validate(path, 0, 1, BoardMatches);
    // The carriage return and 79 blanks wipe the progress line, which was written without a line
    // end, before the success line is printed.
    const std::string ending = "\r" + std::string(79, ' ') + "\n   Validated CRC-32 of all partitions successful\n";
    EXPECT_NE(good.output.find(ending), std::string::npos) << good.output;
    EXPECT_NE(good.output.find("\n   Check board type OK \n"), std::string::npos);
}

// The header's total may equal the file length or exceed it by a limited padding, but must not be
// smaller. The rows pair lengths and totals around these limits and name the detail line expected
// for each.
TEST(ImageValidation, TotalSizeRules)
{
    struct Case {
        std::vector<uint32_t> partitions;
        uint32_t zeroTailCut;
        int64_t totalSizeDelta;
        uint32_t expectedFileSize;
        uint32_t expectedTotal;
        const char* detail;
        TResult result;
    };
    const char* const exact = "\n   Total image size tiely matches expected size \n";
    const char* const padded = "\n   Total image size matches expected size - no zero padding at rear (optional) \n";
    const char* const mismatch = "\n   Total image size does not match expected size \n";
    // In the first row the file is 512 + 512 - 24 = 1000 bytes against a total of 1024, accepted
    // as padding left out. A file of 1024 passes with a total of 1536 but not with 2048. The 1023
    // row is one byte under the file length and fails. The last row shows that a length that is no
    // multiple of 512 passes when the total equals it.
    const Case cases[] = {
        {{512}, 24, 0, 1000, 1024, padded, rcSuccess},
        {{512}, 0, 0, 1024, 1024, exact, rcSuccess},
        {{512}, 0, 512, 1024, 1536, padded, rcSuccess},
        {{512}, 0, 1024, 1024, 2048, mismatch, rcErrorInFile},
        {{300, 212}, 0, -1, 1024, 1023, mismatch, rcErrorInFile},
        {{1000}, 0, 0, 1512, 1512, exact, rcSuccess},
    };
    for (const Case& c : cases) {
        TTemporaryFolder folder;
        const std::string path = folder.File("size.bin");
        TImagePlan plan;
        plan.partitionSizes = c.partitions;
        plan.zeroTailCut = c.zeroTailCut;
        plan.totalSizeDelta = c.totalSizeDelta;
        WriteImage(path, plan);
        const TValidationRun run = Validate(path, 0, 1, BoardMatches);
        const std::string where = std::to_string(c.expectedFileSize) + "/" + std::to_string(c.expectedTotal);
        // The size is read back from the record, which keeps its values only for an image that
        // passed; after a failure it reads 0.
        EXPECT_EQ(run.first.fileSize, c.result == rcSuccess ? c.expectedFileSize : 0u) << where;
        EXPECT_EQ(run.result, c.result) << where;
        EXPECT_NE(run.output.find(c.detail), std::string::npos) << where;
    }
}

TEST(ImageValidation, FilesThatCannotBeRead)
{
    TTemporaryFolder folder;
    const std::string missing = folder.File("missing.bin");
    const TValidationRun notThere = Validate(missing, 0, 1, BoardMatches);
    EXPECT_EQ(notThere.result, rcOpenInputFileFailed);
    EXPECT_EQ(notThere.errorText, "\n   Cannot open " + missing + " \n");
    EXPECT_EQ(notThere.boardAsked, 0);
    // The system's reason follows at the detail level, on a line of its own
    // even though the line naming the file is still open.
    EXPECT_NE(
        notThere.output.find("\n   Read and validate " + missing + " \n   System reason: No such file or directory\n"),
        std::string::npos)
        << notThere.output;
    EXPECT_EQ(notThere.reason, "System reason: No such file or directory");

    const std::string small = folder.File("small.bin");
    WriteBinaryFile(small, std::vector<unsigned char>(511, 1));
    const TValidationRun tooSmall = Validate(small, 0, 1, BoardMatches);
    EXPECT_EQ(tooSmall.result, rcErrorInFile);
    EXPECT_EQ(tooSmall.errorText, "");
    EXPECT_NE(tooSmall.output.find("\n       Bad input file size\n"), std::string::npos);

    // Only a regular file can be an image: a FIFO would block the run.
    std::vector<TValidationRun> specials = {Validate(folder.Path(), 0, 1, BoardMatches)};
    const std::string fifo = folder.File("fifo.bin");
    if (MakeFifo(fifo)) {
        specials.push_back(Validate(fifo, 0, 1, BoardMatches));
        EXPECT_EQ(specials.back().errorText, "\n   Cannot open " + fifo + " \n");
    }
    for (const TValidationRun& special : specials) EXPECT_EQ(special.result, rcOpenInputFileFailed);

    // Whatever failed, the first record is left all zero and unread.
    std::vector<const TValidationRun*> failed = {&notThere, &tooSmall};
    for (const TValidationRun& special : specials) failed.push_back(&special);
    for (const TValidationRun* run : failed) {
        EXPECT_EQ(run->first.headerRead, 0);
        EXPECT_EQ(run->first.fileName, "");
        EXPECT_EQ(run->first.fwMajor, 0);
        EXPECT_EQ(run->validCount, 0);
    }
}

// Without a given name ReadAndValidate puts its default into the list and looks in the current
// folder, not in the temporary one. The first half therefore expects an open error, and relies on
// no such file lying where the tests run.
TEST(ImageValidation, PassedImageKeepsItsRecordAndDefaultNameIsUsed)
{
    TTemporaryFolder folder;
    TImagePlan plan;
    plan.fwMajor = 4;
    plan.bootMajor[0] = 1;
    WriteImage(folder.File("zarn_fw.bin"), plan);

    TCapturedConsole console;
    {
        // The inner scope ends these objects before the second set is created, so the default name
        // and the error text do not reach the second run.
        TBmcObjects objects;
        SetBoardAnswer(objects.Bmc(), BoardMatches);
        ASSERT_EQ(gFirmwareImage->ReadAndValidate(), rcOpenInputFileFailed); // default name, current folder
        EXPECT_EQ(gFirmwareImage->GetFileList()->names[0], "zarn_fw.bin");
        EXPECT_EQ(std::string(gFirmwareImage->GetErrorText()), "\n   Cannot open zarn_fw.bin \n");
    }

    TBmcObjects second;
    SetBoardAnswer(second.Bmc(), BoardMatches);
    const std::string path = folder.File("zarn_fw.bin");
    gFirmwareImage->AddFileName(path.c_str());
    ASSERT_EQ(gFirmwareImage->ReadAndValidate(), rcSuccess);
    ASSERT_EQ(gFirmwareImage->GetValidCount(), 1);
    const TImageRecord& record = gFirmwareImage->GetRecords()[0];
    EXPECT_EQ(record.headerRead, 1);
    EXPECT_EQ(record.fileName, path);
    EXPECT_EQ(record.fwMajor, 4);
    // Follows from the plan: three default partitions and a nonzero first boot byte.
    EXPECT_EQ(record.hasBootVersions, 1);
    // A successful run leaves the first record selected, without a call to SelectRecord.
    EXPECT_EQ(gFirmwareImage->GetCurrentRecord(), &gFirmwareImage->GetRecords()[0]);
}

TEST(ImageErrorText, NeverGrowsPastItsLimit)
{
    TCapturedConsole console;
    TBmcObjects objects;
    const std::string first(300, 'a');
    // 300 + 211 = 511 characters, the most the collected text takes.
    const std::string second(211, 'b');
    gFirmwareImage->AddError("%s", first.c_str());
    gFirmwareImage->AddError("%s", second.c_str());
    EXPECT_EQ(std::string(gFirmwareImage->GetErrorText()), first + second); // exactly 511
    EXPECT_EQ(console.Error(), "");
    // A single character too many is dropped and the text keeps its length. The notice goes to the
    // error stream instead, since the collected text has no room for it.
    gFirmwareImage->AddError("%s", "c");
    EXPECT_EQ(std::string(gFirmwareImage->GetErrorText()).size(), 511u);
    EXPECT_EQ(console.Error(), "\nError: Too many error messages!\n");
}

TEST(ImageErrorText, LongFileNamesDropLaterMessages)
{
    TTemporaryFolder folder;
    // Sizes the file name so that folder, separator and name come to 255 characters; the folder
    // path has to be short enough to leave room for a name.
    const std::string name = folder.File(std::string(255 - folder.Path().size() - 1, 'n'));
    ASSERT_EQ(name.size(), 255u);
    TImagePlan plan;
    plan.headerVersion = 3;
    plan.badHeaderCrc = true;
    WriteImage(name, plan);
    const TValidationRun run = Validate(name, 0, 1, BoardMatches);
    EXPECT_EQ(run.result, rcErrorInFile);
    const std::string versionMessage = "\r   " + name + ": invalid header version !! \n";
    const std::string crcMessage = "\n   " + name + ": invalid header CRC !! \n";
    // The version message takes 288 characters. The CRC message needs 284 more and would bring the
    // text to 572, so it is left out whole instead of being cut at 511.
    EXPECT_EQ(run.errorText, versionMessage);
    EXPECT_LE(run.errorText.size(), 511u);
    ASSERT_GT(versionMessage.size() + crcMessage.size(), 511u);
    // Two notices for two dropped messages: the header CRC message and the closing failed line,
    // which at 295 characters does not fit behind the first message either.
    EXPECT_EQ(run.error, "\nError: Too many error messages!\n\nError: Too many error messages!\n");
}

namespace {

// A board-type source that counts its questions and answers from a table
// entry, with no transport behind it.
struct TScriptedBoard {
    TResult result;
    uint32_t boardType;
    int asked = 0;
};

// The context is the TScriptedBoard given together with the function. The board type is written
// even when the result is a failure, so a caller that ignored the result would see a matching
// type.
TResult AskScriptedBoard(void* context, uint32_t* boardType)
{
    TScriptedBoard& board = *static_cast<TScriptedBoard*>(context);
    ++board.asked;
    *boardType = board.boardType;
    return board.result;
}

} // namespace

// The image layer learns the BMC's board type only from the source it was
// handed: no request goes to a transport, and without a source the check
// fails as a question nobody answered.
TEST(ImageValidation, BoardTypeComesFromTheSourceHandedOver)
{
    // The first letter is in the lowest byte, the order the four characters have in the header:
    // AB12 becomes 0x32314241.
    const uint32_t matching = 'A' | ('B' << 8) | ('1' << 16) | (static_cast<uint32_t>('2') << 24);
    // In the failing-source row the scripted type would match, so only the result code can make it
    // fail. In the 'Q' row the upper three bytes are zero, and the message ends after that letter.
    const struct {
        const char* name;
        bool withSource;
        TScriptedBoard board;
        TResult result;
        std::string errorText; // {F} stands for the file name
    } cases[] = {
        {"source matches", true, {rcSuccess, matching}, rcSuccess, ""},
        {"source differs",
         true,
         {rcSuccess, 'Q'},
         rcErrorInFile,
         "\n\r   Error: {F} has invalid board type: AB12, expected: Q \n\n" + std::string(FailedLine)},
        {"source not supported", true, {rcBoardTypeNotSupported, 0}, rcSuccess, ""},
        {"source fails",
         true,
         {rcRetryLimitFlag, matching},
         rcErrorInFile,
         "\n\r   Error: fail to get board type! \n\n" + std::string(FailedLine)},
        {"no source",
         false,
         {rcSuccess, matching},
         rcErrorInFile,
         "\n\r   Error: fail to get board type! \n\n" + std::string(FailedLine)},
    };
    // Each row is copied because the source counts in it while the table is const. The copy
    // outlives the objects of its pass, so the pointer handed over stays valid for the whole run.
    for (auto c : cases) {
        TTemporaryFolder folder;
        const std::string path = folder.File("fw.bin");
        WriteImage(path, TImagePlan());
        TCapturedConsole console;
        TBmcObjects objects(interfaceKcsDefault, false);
        // Set before ReadAndValidate, which is where the question is asked. An empty source stands
        // for a program that never provided one.
        gFirmwareImage->SetBoardTypeSource(c.withSource ? TBoardTypeSource{AskScriptedBoard, &c.board}
                                                        : TBoardTypeSource());
        gFirmwareImage->AddFileName(path.c_str());
        EXPECT_EQ(gFirmwareImage->ReadAndValidate(), c.result) << c.name;
        EXPECT_EQ(gFirmwareImage->GetErrorText(), ReplaceAll(c.errorText, "{F}", path)) << c.name;
        // One validation asks exactly once, even when the source fails; a retry would have to
        // happen inside the source.
        EXPECT_EQ(c.board.asked, c.withSource ? 1 : 0) << c.name;
    }
}
