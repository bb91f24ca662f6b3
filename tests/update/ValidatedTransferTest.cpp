// The bytes flashed are the bytes validated: a kcs update whose image file
// is rewritten while its pieces travel to the simulated BMC sends the file
// validation read, finds the difference after the last piece, cancels and
// never starts flashing; the usb copy reads the same file and is read back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TTargetDevices.h"

namespace {

const uint8_t Firmware = 0x20;
const uint8_t PhaseTwo = 0x11;
const uint8_t Retrieve = 0x19;

// Rewrites one byte in place, as another program writing the image would.
void FlipByte(const std::string& path, uint64_t offset)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    const char byte = static_cast<char>(file.get());
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(byte ^ 0x40));
}

} // namespace

TEST(ValidatedTransfer, AnImageChangedWhileItIsSentIsCancelledBeforeFlashing)
{
    struct TTransferCase {
        const char* name;
        uint8_t commandVersion;
        uint8_t pieceCommand;
        const char* startCommand;
    };
    const TTransferCase cases[] = {
        {"Phase 2 pieces", 0, PhaseTwo, "PhaseThree"},
        {"integrated data pieces", 1, Retrieve, "UpdateFirmware"},
    };
    for (const TTransferCase& row : cases) {
        TUpdateHarness harness;
        TBmcModel& model = harness.ConnectModel(TBmcSettings());
        gConfiguration->SetCommandVersionSet(row.commandVersion);
        TTestImage image = TestImageOfVersion(2, 3);
        image.payloadSize = 64 * 1024; // more than one read buffer of the C library
        const std::string path = harness.StageImage(image);
        TBmcBehaviour bmc = ModelBehaviour(model);
        bool changed = false;
        harness.Connect([&](const TWireRequest& request) {
            // After the first piece: the program has read the start of the file already.
            if (request.netFnLun == Firmware && request.command == row.pieceCommand && !changed) {
                FlipByte(path, 512 + 60000);
                changed = true;
            }
            return bmc(request);
        });
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        EXPECT_EQ(harness.Updater().UpdateFromKcs(), rcErrorInFile) << row.name;
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_TRUE(changed) << row.name;
        EXPECT_EQ(RunsOf(runs, row.startCommand), 0u) << row.name;
        EXPECT_EQ(RunsOf(runs, "Cancel"), 1u) << row.name;
        EXPECT_EQ(RunsOf(runs, "Reset"), 0u) << row.name;
        EXPECT_NE(harness.Error().find("\n   Image file " + path + " changed after it was validated (partition 1)"),
                  std::string::npos)
            << row.name << harness.Error();
        EXPECT_EQ(CountOf(harness.Output(), "Firmware Update retry"), 0u) << row.name;
        EXPECT_EQ(model.RunningVersion().major, 1) << row.name;
    }
}
