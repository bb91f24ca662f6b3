// The validated image and its partition CRCs: pieces of any length folded
// into partitions in any order give the CRCs of the whole partitions, and a
// pass over the kept file, or a copy, is taken only when it holds the bytes
// validated (the file rewritten in place after validation, or a damaged copy).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageBuilder.h"
#include "TableBmc.h"
#include "image/TFirmwareImage.h"
#include "image/TPartitionCrcs.h"
#include "image/TValidatedImage.h"
#include "platform/FileHandle.h"
#include "support/CapturedConsole.h"
#include "support/TestFiles.h"

namespace {

std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t index = 0; index < length; ++index) bytes[index] = static_cast<uint8_t>((index * 29 + 3) >> 2);
    return bytes;
}

// The CRC of bytes [offset, offset + size) of file, zeros past its end.
uint32_t ExpectedCrc(const std::vector<uint8_t>& file, uint32_t offset, uint32_t size)
{
    std::vector<uint8_t> partition(size, 0);
    for (uint32_t at = 0; at < size && offset + at < file.size(); ++at) partition[at] = file[offset + at];
    return ReferenceCrc32(partition);
}

// Rewrites one byte of a file in place: the open handle sees it, as it
// would see another program writing into the image.
void FlipByte(const std::string& path, uint64_t offset)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    const char byte = static_cast<char>(file.get());
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(byte ^ 0x40));
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

TEST(PartitionCrcs, PiecesOfAnyLengthGiveTheCrcOfEachPartition)
{
    const std::vector<uint8_t> file = Pattern(5000);
    struct TLayout {
        const char* name;
        std::vector<uint32_t> offsets, sizes;
    };
    const TLayout layouts[] = {
        {"one after the other", {512, 1512, 3000}, {1000, 1488, 2000}},
        {"out of order and overlapping", {3000, 512, 600}, {1500, 2000, 100}},
        {"reaching past the end of the file", {512, 4000}, {3488, 70000}},
        {"wholly past the end of the file", {512, 9000}, {100, 300}},
    };
    for (const TLayout& layout : layouts) {
        TImageRecord record;
        record.partitionCount = static_cast<uint8_t>(layout.offsets.size());
        record.partitionOffsets = layout.offsets;
        record.partitionSizes = layout.sizes;
        for (const size_t pieceLength : {size_t(1), size_t(7), size_t(175), size_t(1024), size_t(65536)}) {
            TPartitionCrcs crcs(record);
            for (size_t at = 0; at < file.size(); at += pieceLength) {
                crcs.Fold(at, file.data() + at, std::min(pieceLength, file.size() - at));
            }
            for (size_t index = 0; index < layout.offsets.size(); ++index) {
                EXPECT_EQ(crcs.Value(index), ExpectedCrc(file, layout.offsets[index], layout.sizes[index]))
                    << layout.name << ", pieces of " << pieceLength << ", partition " << index + 1;
            }
        }
    }
}

TEST(PartitionCrcs, APieceThatSkipsBytesOfAPartitionNeverCompletesIt)
{
    const std::vector<uint8_t> file = Pattern(2000);
    TImageRecord record;
    record.partitionCount = 1;
    record.partitionOffsets = {512};
    record.partitionSizes = {1000};
    TPartitionCrcs crcs(record);
    crcs.Fold(0, file.data(), 600);
    crcs.Fold(700, file.data() + 700, 1300); // bytes 600..699 never came
    EXPECT_NE(crcs.Value(0), ExpectedCrc(file, 512, 1000));
    crcs.Restart();
    crcs.Fold(0, file.data(), file.size());
    EXPECT_EQ(crcs.Value(0), ExpectedCrc(file, 512, 1000));
}

namespace {

// An image validated by the program's own validation, with what it keeps open.
struct TValidated {
    TCapturedConsole console;
    TBmcObjects objects;
    TTemporaryFolder folder;
    std::string path = folder.File("fw.bin");
    TValidatedImage* image = nullptr;

    explicit TValidated(uint8_t verifyImage)
    {
        TImagePlan plan;
        plan.partitionSizes = {3000, 5000, 2000};
        WriteImage(path, plan);
        objects.Bmc().Answer(SelectorBoardType, {'A', 'B', '1', '2'});
        gConfiguration->SetVerifyImage(verifyImage);
        gFirmwareImage->AddFileName(path.c_str());
        if (gFirmwareImage->ReadAndValidate() != rcSuccess) return;
        image = gFirmwareImage->ValidatedImageOf(gFirmwareImage->GetRecords());
    }

    // One whole pass in pieces of pieceLength; false when a read failed.
    bool Pass(size_t pieceLength)
    {
        if (!image->Rewind()) return false;
        std::vector<uint8_t> piece(pieceLength);
        for (uint64_t at = 0; at < image->Length(); at += pieceLength) {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(pieceLength, image->Length() - at));
            if (!image->ReadNext(piece.data(), length)) return false;
        }
        return true;
    }
};

} // namespace

TEST(ValidatedImage, APassIsTakenOnlyWhenTheFileStillHoldsTheBytesValidated)
{
    struct TChangeCase {
        const char* name;
        uint8_t verifyImage;
        int64_t flipAt; // -1: nothing changes
        uint64_t cutTo; // 0: the length stays
        TResult expected;
        const char* what; // in the message
    };
    const TChangeCase cases[] = {
        {"unchanged", 1, -1, 0, rcSuccess, nullptr},
        {"unchanged, partitions not checked", 0, -1, 0, rcSuccess, nullptr},
        {"a byte of partition 2 rewritten", 1, 512 + 3000 + 4321, 0, rcErrorInFile, "(partition 2)"},
        {"a byte of the header rewritten", 0, 100, 0, rcErrorInFile, "(its header)"},
        {"the file cut short", 1, -1, 6000, rcErrorInFile, "(reading it failed)"},
    };
    for (const TChangeCase& row : cases) {
        TValidated validated(row.verifyImage);
        ASSERT_NE(validated.image, nullptr) << row.name;
        EXPECT_TRUE(validated.Pass(175)) << row.name;
        EXPECT_EQ(validated.image->CheckPass(), rcSuccess) << row.name;
        if (row.flipAt >= 0) FlipByte(validated.path, static_cast<uint64_t>(row.flipAt));
        if (row.cutTo != 0) std::filesystem::resize_file(validated.path, row.cutTo);
        EXPECT_EQ(validated.Pass(175), row.cutTo == 0) << row.name;
        EXPECT_EQ(validated.image->CheckPass(), row.expected) << row.name;
        const std::string message = "\n   Image file " + validated.path + " changed after it was validated ";
        EXPECT_EQ(validated.console.Error().find(message) != std::string::npos, row.what != nullptr)
            << row.name << validated.console.Error();
        if (row.what) {
            EXPECT_NE(validated.console.Error().find(row.what), std::string::npos) << row.name;
        }
    }
}

TEST(ValidatedImage, ACopyIsTakenOnlyWhenItHoldsTheBytesValidated)
{
    struct TCopyCase {
        const char* name;
        int64_t flipAt;   // -1: an exact copy
        int64_t addBytes; // bytes added (or cut, negative) at the end
        TResult expected;
        const char* what;
    };
    const TCopyCase cases[] = {
        {"exact copy", -1, 0, rcSuccess, nullptr},
        {"a byte of partition 3 flipped", 512 + 8000 + 1999, 0, rcErrorInFile, "(partition 3)"},
        {"a byte of the header flipped", 3, 0, rcErrorInFile, "(its header)"},
        {"one byte longer", -1, 1, rcErrorInFile, "(its length)"},
        {"one byte shorter", -1, -1, rcErrorInFile, "(reading it failed)"},
    };
    for (const TCopyCase& row : cases) {
        TValidated validated(1);
        ASSERT_NE(validated.image, nullptr) << row.name;
        const std::string copyPath = validated.folder.File("copy.bin");
        std::vector<unsigned char> bytes = ReadWholeFile(validated.path);
        if (row.flipAt >= 0) bytes[static_cast<size_t>(row.flipAt)] ^= 0x01;
        bytes.resize(static_cast<size_t>(static_cast<int64_t>(bytes.size()) + row.addBytes));
        WriteBinaryFile(copyPath, bytes);
        const TFileHandle copy(fopen(copyPath.c_str(), "rb"));
        EXPECT_EQ(validated.image->CheckCopy(copy.get()), row.expected) << row.name;
        const bool reported = validated.console.Error().find("\n   The copy of " + validated.path +
                                                             " on the USB disk differs") != std::string::npos;
        EXPECT_EQ(reported, row.what != nullptr) << row.name << validated.console.Error();
        if (row.what) {
            EXPECT_NE(validated.console.Error().find(row.what), std::string::npos) << row.name;
        }
    }
    TValidated validated(1);
    ASSERT_NE(validated.image, nullptr);
    EXPECT_EQ(validated.image->CheckCopy(nullptr), rcErrorInFile) << "a copy that cannot be opened";
}

TEST(ValidatedImage, OnlyValidatedRecordsHaveAnOpenImage)
{
    TValidated validated(1);
    ASSERT_NE(validated.image, nullptr);
    EXPECT_EQ(validated.image->Length(), std::filesystem::file_size(validated.path));
    EXPECT_EQ(std::string(validated.image->Name()), validated.path);
    TImageRecord other;
    EXPECT_EQ(gFirmwareImage->ValidatedImageOf(&other), nullptr);
    EXPECT_EQ(gFirmwareImage->ValidatedImageOf(nullptr), nullptr);
}
