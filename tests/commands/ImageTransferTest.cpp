// Phase 2 through the system interface: the image cut into numbered pieces,
// the last one marked, the percentage shown, and the file errors.
#include <ostream>
#include <string>
#include <system_error>
#include <vector>
#include <filesystem>

#include "RecordingTransport.h"
#include "platform/Interrupts.h"
#include "support/TestFiles.h"

namespace {

std::vector<unsigned char> ImageBytes(size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (size_t index = 0; index < length; ++index) bytes[index] = static_cast<unsigned char>(index * 7 + 3);
    return bytes;
}

struct TTransferCase {
    const char* name;
    size_t fileLength;
    uint16_t requestDataLength;
    std::vector<size_t> pieceLengths;
    const char* percentages; // the progress lines after the first "0 percent"
};

// Failure messages name the row.
inline void PrintTo(const TTransferCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TTransferCase TransferCases[] = {
    {"ExactlyOnePiece", 175, 180, {175}, " 100"},
    {"ThousandBytes", 1000, 180, {175, 175, 175, 175, 175, 125}, " 17 35 52 70 87 100"},
    {"EvenPieces", 70, 40, {35, 35}, " 50 100"},
    {"SmallerThanAPiece", 10, 200, {10}, " 100"},
    {"LargestPieces", 400, 200, {195, 195, 10}, " 48 97 100"},
};

} // namespace

class ImageTransfer : public TCommandTest, public ::testing::WithParamInterface<TTransferCase> {};

TEST_P(ImageTransfer, SendsNumberedPiecesWithTheLastMarked)
{
    const TTransferCase& row = GetParam();
    TTemporaryFolder folder;
    const std::vector<unsigned char> image = ImageBytes(row.fileLength);
    WriteBinaryFile(folder.File("image.bin"), image);

    ASSERT_EQ(commands.SendPhaseTwoData(folder.File("image.bin").c_str(), row.requestDataLength), rcSuccess);
    ASSERT_EQ(transport->sent.size(), row.pieceLengths.size());
    size_t offset = 0;
    for (size_t piece = 0; piece < row.pieceLengths.size(); ++piece) {
        const TSentRequest& sent = transport->sent[piece];
        const size_t length = row.pieceLengths[piece];
        const bool last = piece + 1 == row.pieceLengths.size();
        ASSERT_EQ(sent.data.size(), length + 5) << piece;
        const TBytes number = last ? TBytes{0xFF, 0xFF, 0xFF, 0xFF}
                                   : TBytes{0, 0, static_cast<uint8_t>(piece >> 8), static_cast<uint8_t>(piece)};
        EXPECT_EQ(TBytes(sent.data.begin(), sent.data.begin() + 4), number) << piece;
        EXPECT_EQ(sent.data[4], length) << piece;
        EXPECT_EQ(TBytes(sent.data.begin() + 5, sent.data.end()),
                  TBytes(image.begin() + offset, image.begin() + offset + length))
            << piece;
        EXPECT_EQ(sent.command, 0x11);
        EXPECT_EQ(sent.awaited, 0x00);
        offset += length;
    }
    std::string shown;
    const std::string output = console.Output();
    const std::string marker = "\r   File transfer status: ";
    size_t position = output.find(std::string(ClearLineText) + marker + "0 percent");
    ASSERT_NE(position, std::string::npos);
    position += strlen(ClearLineText) + marker.size();
    while ((position = output.find(marker, position)) != std::string::npos) {
        position += marker.size();
        shown += " " + output.substr(position, output.find(' ', position) - position);
    }
    EXPECT_EQ(shown, row.percentages);
    EXPECT_EQ(output.substr(output.size() - 4), "cent"); // the caller ends the line
}

INSTANTIATE_TEST_SUITE_P(Files, ImageTransfer, ::testing::ValuesIn(TransferCases),
                         [](const ::testing::TestParamInfo<TTransferCase>& info) { return info.param.name; });

class ImageTransferFailure : public TCommandTest {};

TEST_F(ImageTransferFailure, StopsAtTheFirstRefusedPiece)
{
    TTemporaryFolder folder;
    WriteBinaryFile(folder.File("image.bin"), ImageBytes(1000));
    transport->answers = {{0, 0x00, {}}, {0, 0x00, {}}};
    transport->standing = {0, 0x89, {}};
    EXPECT_EQ(commands.SendPhaseTwoData(folder.File("image.bin").c_str(), 180),
              rcRetryLimitFlag + rcRetrieveImageFailed);
    EXPECT_EQ(transport->sent.size(), 2u + 3u); // two pieces, then three attempts at the third
    EXPECT_EQ(HexText(TBytes(transport->sent.back().data.begin(), transport->sent.back().data.begin() + 4)),
              "00 00 00 02");

    transport->sent.clear();
    transport->standing = {attemptTransportFailed, 0, {}};
    EXPECT_EQ(commands.SendPhaseTwoData(folder.File("image.bin").c_str(), 180),
              rcRetryLimitFlag + rcInternalUpdateError);
    CloseCommandChannel();
    EXPECT_EQ(commands.SendPhaseTwoData(folder.File("image.bin").c_str(), 180), rcPhaseTwoFailed);
}

TEST_F(ImageTransferFailure, ARefusedSendIsNeverCountedAsADeliveredPiece)
{
    // Without settings every send answers 57; the transfer must end there
    // instead of walking on to 100 percent.
    TTemporaryFolder folder;
    WriteBinaryFile(folder.File("image.bin"), ImageBytes(1000));
    (void)DestroyConfiguration();
    console.Clear();
    EXPECT_EQ(commands.SendPhaseTwoData(folder.File("image.bin").c_str(), 180), rcInternalError);
    EXPECT_TRUE(transport->sent.empty());
    EXPECT_EQ(console.Output().find("100 percent"), std::string::npos);
}

TEST_F(ImageTransferFailure, FileProblemsAreReportedWithoutSending)
{
    TTemporaryFolder folder;
    WriteBinaryFile(folder.File("empty.bin"), {});
    // More 175-byte pieces than 32-bit piece numbers count (a sparse file,
    // where the file system allows one that large).
    WriteBinaryFile(folder.File("huge.bin"), {});
    std::error_code refused;
    std::filesystem::resize_file(folder.File("huge.bin"), 176ull << 32, refused);
    const std::string missing = folder.File("missing.bin");
    struct TRow {
        std::string name;
        TResult expected;
        std::string message;
    };
    std::vector<TRow> table = {
        {"", rcFileNotFound, "\n       Local firmware image file is not specified \n"},
        {missing, rcFailed, "\n       Cannot find " + missing + " \n"},
        {folder.File("empty.bin"), rcFailed, "\n       Reading file error\n"},
    };
    if (!refused) table.push_back({folder.File("huge.bin"), rcFailed, "\n       Reading file error\n"});
    for (const auto& row : table) {
        console.Clear();
        EXPECT_EQ(commands.SendPhaseTwoData(row.name.c_str(), 180), row.expected) << row.name;
        EXPECT_NE(console.Output().find(row.message), std::string::npos) << row.name;
    }
    EXPECT_EQ(commands.SendPhaseTwoData(nullptr, 180), rcFileNotFound);
    EXPECT_TRUE(transport->sent.empty());
}

TEST(PieceNumbers, SufficeOnlyBelowTheLastPieceNumber)
{
    const struct {
        uint64_t fileLength;
        uint32_t pieceLength;
        bool suffice;
    } table[] = {
        {1, 175, true},
        {66048, 175, true},
        {0xFFFFFFFEull * 175, 175, true},      // the last number left for the last piece
        {0xFFFFFFFEull * 175 + 1, 175, false}, // one piece more would need number 0xFFFFFFFF
        {176ull << 32, 175, false},
        {0xFFFFFFFFull, 1, false},
        {0xFFFFFFFEull, 1, true},
        {100, 0, false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(PieceNumbersSuffice(row.fileLength, row.pieceLength), row.suffice)
            << row.fileLength << "/" << row.pieceLength;
    }
}

TEST_F(ImageTransferFailure, FileNameWithFormatCharactersIsPrintedAsText)
{
    TTemporaryFolder folder;
    const std::string name = folder.File("%s%n.bin");
    console.Clear();
    EXPECT_EQ(commands.SendPhaseTwoData(name.c_str(), 180), rcFailed);
    EXPECT_NE(console.Output().find("\n       Cannot find " + name + " \n"), std::string::npos);
}

namespace {

TResult AlwaysInterrupted()
{
    return rcInterrupted;
}

TResult NeverInterrupted()
{
    return rcSuccess;
}

} // namespace

TEST_F(ImageTransferFailure, AsksTheHandedInInterruptCheckBeforeEachPiece)
{
    TTemporaryFolder folder;
    WriteBinaryFile(folder.File("image.bin"), ImageBytes(1000));
    EXPECT_EQ(commands.SendPhaseTwoData(folder.File("image.bin").c_str(), 180, AlwaysInterrupted), rcInterrupted);
    EXPECT_TRUE(transport->sent.empty());

    // A pending interrupt the check does not obey (the first one while
    // flashing) lets every piece through.
    InstallInterruptHandler();
    NoteInterrupt();
    const TResult sent = commands.SendPhaseTwoData(folder.File("image.bin").c_str(), 180, NeverInterrupted);
    RemoveInterruptHandler();
    EXPECT_EQ(sent, rcSuccess);
    EXPECT_EQ(transport->sent.size(), 6u);
}
