// The piece reader: every byte of the file once, in order, the last piece
// holding the rest, and a file shorter than its length stops the walk.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/PieceReader.h"
#include "support/TestFiles.h"

namespace {

// The lengths in pieces are the ones expected in reading order, so their number is the expected
// piece count and their sum has to equal fileLength.
struct TPieceCase {
    uint64_t fileLength;
    uint32_t pieceLength;
    std::vector<uint32_t> pieces;
};

// Gives byte index the value index * 13 + 1 modulo 256, so byte 0 is 1 and byte 20 is 261 - 256 =
// 5. As 13 is odd, a value comes back only after 256 bytes, and a piece read from the wrong offset
// shows up in the comparison.
std::vector<unsigned char> Bytes(size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (size_t index = 0; index < length; ++index) bytes[index] = static_cast<unsigned char>(index * 13 + 1);
    return bytes;
}

} // namespace

TEST(PieceReader, ReadsEveryByteOnceWithTheRestInTheLastPiece)
{
    // 1000 bytes are five pieces of 175 and a rest of 125. 70 divides evenly by 35, so no empty
    // piece may follow, and an empty file has no piece at all.
    const TPieceCase table[] = {
        {1000, 175, {175, 175, 175, 175, 175, 125}}, {70, 35, {35, 35}}, {10, 200, {10}}, {1, 1, {1}}, {0, 100, {}},
    };
    for (const TPieceCase& row : table) {
        TTemporaryFolder folder;
        const std::vector<unsigned char> image = Bytes(row.fileLength);
        WriteBinaryFile(folder.File("image.bin"), image);
        const TFileHandle file(fopen(folder.File("image.bin").c_str(), "rb"));
        ASSERT_TRUE(file);
        TPieceReader pieces(file.get(), row.fileLength, row.pieceLength);
        EXPECT_EQ(pieces.PieceCount(), row.pieces.size()) << row.fileLength;
        std::vector<unsigned char> read;
        std::vector<unsigned char> buffer(row.pieceLength);
        for (size_t index = 0; index < row.pieces.size(); ++index) {
            ASSERT_TRUE(pieces.HasNext()) << row.fileLength << " piece " << index;
            EXPECT_EQ(pieces.NextIndex(), index);
            EXPECT_EQ(pieces.NextIsLast(), index + 1 == row.pieces.size()) << row.fileLength << " piece " << index;
            EXPECT_EQ(pieces.NextLength(), row.pieces[index]) << row.fileLength << " piece " << index;
            ASSERT_TRUE(pieces.ReadNext(buffer.data()));
            // The buffer keeps old bytes behind a short last piece, so just the expected length is
            // taken from it.
            read.insert(read.end(), buffer.begin(), buffer.begin() + row.pieces[index]);
            EXPECT_EQ(pieces.BytesRead(), read.size());
        }
        EXPECT_FALSE(pieces.HasNext()) << row.fileLength;
        EXPECT_FALSE(pieces.ReadNext(buffer.data())) << row.fileLength;
        EXPECT_EQ(read, image) << row.fileLength;
    }
}

TEST(PieceReader, AFileShorterThanItsLengthEndsTheWalk)
{
    TTemporaryFolder folder;
    WriteBinaryFile(folder.File("image.bin"), Bytes(300));
    const TFileHandle file(fopen(folder.File("image.bin").c_str(), "rb"));
    ASSERT_TRUE(file);
    TPieceReader pieces(file.get(), 500, 200);
    std::vector<unsigned char> buffer(200);
    EXPECT_TRUE(pieces.ReadNext(buffer.data()));
    EXPECT_FALSE(pieces.ReadNext(buffer.data())); // 100 bytes where 200 were due
    // The failed read leaves the count at the 200 bytes of the first piece, and HasNext stays
    // true. A loop therefore has to stop on a false ReadNext as well, not on HasNext alone.
    EXPECT_EQ(pieces.BytesRead(), 200u);
    EXPECT_TRUE(pieces.HasNext());
}
