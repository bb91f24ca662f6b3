// The image transfer of the integrated commands: how the file is cut into
// pieces, how the pieces are numbered and shown, and how file and BMC
// failures end it. Also the usb entry, which stops after its checks here.
#include <gtest/gtest.h>

#include <cstdio>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TKcsDelivery.h"
#include "update/TTargetDevices.h"

namespace {

// Runs the image transfer of TKcsDelivery against a scripted BMC and checks the requests that went
// out, down to the single byte. A test sets up a TUpdateHarness, connects a transport with the
// wanted behaviour, starts the transfer and then reads the transport's log and the harness's
// output. The scripts can also act in the middle of a transfer, by refusing one piece or by
// shortening the file being read. The last test leaves the transfer aside and runs the updater's
// usb entry against the BMC model.
const uint8_t Fw = 0x20, Retrieve = 0x19;

struct TPiece {
    uint32_t number;
    size_t length;
};

// Seven bytes precede the image data in a Retrieve request: the two values given by the caller,
// the piece number with its high byte first in bytes 2 to 5, and the piece's length in byte 6.
// Bytes 0, 0, 1, 2 read as 258. The casts precede the shifts because a uint8_t is promoted to int,
// which cannot hold 0xFF shifted by 24.
uint32_t PieceNumber(const TWireRequest& request)
{
    return static_cast<uint32_t>(request.data[2]) << 24 | static_cast<uint32_t>(request.data[3]) << 16 |
           static_cast<uint32_t>(request.data[4]) << 8 | request.data[5];
}

// The kcs transfer over the harness's steps and settings.
TKcsDelivery KcsDelivery(TUpdateHarness& harness)
{
    return TKcsDelivery(harness.Steps(), harness.Timings());
}

} // namespace

TEST(ImageChunks, CutNumberedAndShown)
{
    struct TChunkCase {
        const char* name;
        size_t fileSize;
        uint16_t requestDataLength;
        std::vector<TPiece> pieces;
        std::vector<const char*> percentLines;
    };
    const uint32_t Last = 0xFFFFFFFF;
    // A piece holds requestDataLength less the 7 bytes ahead of it: 180 leaves 173 and 40 leaves
    // 33. So 1000 bytes make five pieces of 173, together 865, and a last one of 135. The last
    // piece carries 0xFFFFFFFF instead of its index, even when it is full, as in 519 = 3 * 173.
    // Percentages are rounded down: 865 of 1000 shows as 86.
    const TChunkCase cases[] = {
        {"one byte",
         1,
         180,
         {{Last, 1}},
         {"\r   File transfer status: 0 percent", "\r   File transfer status: 100 percent"}},
        {"exact multiple",
         519,
         180,
         {{0, 173}, {1, 173}, {Last, 173}},
         {"status: 33 percent", "status: 66 percent", "status: 100 percent"}},
        {"with a remainder",
         1000,
         180,
         {{0, 173}, {1, 173}, {2, 173}, {3, 173}, {4, 173}, {Last, 135}},
         {"status: 17 percent", "status: 86 percent", "status: 100 percent"}},
        {"shortest requests",
         100,
         40,
         {{0, 33}, {1, 33}, {2, 33}, {Last, 1}},
         {"status: 99 percent", "status: 100 percent"}},
    };
    for (const TChunkCase& row : cases) {
        TUpdateHarness harness;
        const std::string file = harness.WriteImageFile("image.bin", row.fileSize);
        TScriptedBmc bmc;
        // The single answer repeats, so every piece is accepted at its first attempt.
        bmc.On(Fw, Retrieve, {Answer(0x00)});
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        EXPECT_EQ(KcsDelivery(harness).TransferImageChunks(1, 9, file.c_str(), row.requestDataLength), 0u) << row.name;
        // ASSERT, because the loop below indexes the log by the expected pieces and would run past
        // its end if fewer were sent.
        ASSERT_EQ(transport.Sent().size(), row.pieces.size()) << row.name;
        size_t offset = 0;
        for (size_t index = 0; index < row.pieces.size(); ++index) {
            const TWireRequest& request = transport.Sent()[index];
            EXPECT_EQ(request.data[0], 1) << row.name;
            EXPECT_EQ(request.data[1], 9) << row.name;
            EXPECT_EQ(PieceNumber(request), row.pieces[index].number) << row.name << " piece " << index;
            EXPECT_EQ(request.data[6], row.pieces[index].length) << row.name << " piece " << index;
            ASSERT_EQ(request.data.size(), row.pieces[index].length + 7) << row.name;
            // offset runs on across the pieces while at restarts, so a byte skipped or sent twice
            // at a cut shifts everything after it. The pattern repeats only every 256 bytes,
            // longer than a piece: byte 0 is 3, and byte 173, the first of piece 1, is 190.
            for (size_t at = 0; at < row.pieces[index].length; ++at, ++offset)
                ASSERT_EQ(request.data[7 + at], static_cast<uint8_t>(offset * 7 + 3)) << row.name << " byte " << offset;
        }
        size_t at = 0;
        for (const char* line : row.percentLines) {
            // Searching on from the previous match checks the order of the lines. The table names
            // a selection, so other percentages may stand between them.
            at = harness.Output().find(line, at);
            EXPECT_NE(at, std::string::npos) << row.name << ": " << line;
        }
    }
}

TEST(ImageChunks, FileAndBmcFailuresEndTheTransfer)
{
    struct TFailureCase {
        const char* name;
        bool fileExists;
        bool shrinkAtFirstPiece;
        uint8_t refusePiece2; // completion code for the third piece, 0: accept
        TResult expected;
        const char* line; // debug output
        // An exact count, except in the shrinking row, where it is an upper limit. 2 + 5 means
        // pieces 0 and 1 once each and piece 2 five times before the transfer gives up with
        // rcRetryLimitFlag added to the error.
        size_t maximumRequests;
    };
    const TFailureCase cases[] = {
        {"file missing", false, false, 0, 1, "\n       Cannot find ", 0},
        // The reads are buffered: the shrink shows once the buffered part is sent.
        {"file shrinks while it is sent", true, true, 0, 1, "\n       Reading file error\n", 200},
        {"memory not ready at the third piece", true, false, 0xC0, rcAcquiringScratchpad + rcRetryLimitFlag,
         "\r   File transfer status: 0 percent", 2 + 5},
        {"task unknown at the third piece", true, false, 0x88, rcInvalidTaskId + rcRetryLimitFlag, "", 2 + 5},
    };
    for (const TFailureCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(modeDebug);
        const std::string file =
            row.fileExists ? harness.WriteImageFile("image.bin", 100000) : harness.Folder().File("none.bin");
        TScriptedBmc bmc;
        bmc.OnCall(Fw, Retrieve, [&](const TWireRequest& request) {
            // The file is rewritten to 100 bytes while the transfer is under way, at a moment when
            // piece 0 has been read but not yet answered.
            if (row.shrinkAtFirstPiece && PieceNumber(request) == 0)
                WriteBinaryFile(file, std::vector<unsigned char>(100, 1));
            // Pieces count from 0, so the third is number 2. A repeated attempt keeps its number
            // and is refused again, which drives the transfer into its retry limit.
            if (row.refusePiece2 && PieceNumber(request) == 2) return Answer(row.refusePiece2);
            return Answer(0x00);
        });
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        EXPECT_EQ(KcsDelivery(harness).TransferImageChunks(1, 9, file.c_str(), 180), row.expected) << row.name;
        EXPECT_NE(harness.Output().find(row.line), std::string::npos) << row.name;
        if (row.shrinkAtFirstPiece) {
            // How much was read ahead depends on the buffering, so the exact count is left open.
            // The full 100000 bytes would take 579 pieces of 173, which makes 200 or fewer proof
            // of an early end.
            EXPECT_LE(transport.Sent().size(), row.maximumRequests) << row.name;
        } else {
            EXPECT_EQ(transport.Sent().size(), row.maximumRequests) << row.name;
        }
        EXPECT_EQ(harness.Output().find("status: 100 percent"), std::string::npos) << row.name;
    }
}

TEST(ImageChunks, EmptyNameIsNoFile)
{
    TUpdateHarness harness;
    TScriptedBmc bmc;
    TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
    // An empty name gives 2, distinct from the 1 for a named file that cannot be found, and it is
    // refused before anything is sent.
    EXPECT_EQ(KcsDelivery(harness).TransferImageChunks(1, 9, "", 180), 2u);
    EXPECT_EQ(KcsDelivery(harness).RunKcsPhaseTwo(""), 2u);
    EXPECT_TRUE(transport.Sent().empty());
}

TEST(UsbEntry, RevisionModeStopsAfterTheChecks)
{
    TUpdateHarness harness;
    TBmcModel& model = harness.ConnectModel(TBmcSettings());
    const std::string path = harness.Folder().File("image.bin");
    WriteTestImage(path, TTestImage());
    gFirmwareImage->AddFileName(path.c_str());
    ASSERT_EQ(gTargetDevices->SearchDevices(), 0u);
    // Switched after the device search, so that revision mode applies to the usb entry alone.
    gMessenger->SetMode(modeRevision);
    EXPECT_EQ(harness.Updater().UpdateFromUsb(), 0u);
    EXPECT_NE(harness.Output().find("\nUpdate firmware from USB device\n"), std::string::npos);
    // A start of the update would add a run with another name and fail here; the model's
    // UpdateOpen confirms the same from the BMC's side.
    for (const std::string& run : harness.Transport().CommandRuns())
        EXPECT_EQ(run, "GetVersion") << "nothing but versions and the board type is read";
    EXPECT_FALSE(model.UpdateOpen());
}
