// Interrupts during kcs and remote updates against the simulated BMC in
// virtual time: before flashing the update is cancelled and the run ends
// with 58; once flashing has started the first interrupt is only answered
// with a warning and a second one ends the run at once, without a cancel.
#include <gtest/gtest.h>

#include <functional>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "platform/Interrupts.h"
#include "update/TTargetDevices.h"

namespace {

struct TInterruptCase {
    const char* name;
    uint8_t commandVersion;
    const char* trigger; // the command whose n-th request brings the interrupts
    size_t occurrence;
    int interrupts; // how many arrive at once
    TResult expected;
    size_t cancels;
    size_t resets;
    bool warned;  // the flashing warning was printed
    bool flashed; // the BMC runs the image's version at the end
};

const char* const Canceled = "\n   Firmware update canceled. \n";
const char* const Warning = "Interrupt ignored: the BMC is flashing its firmware";

// The simulated BMC, with the interrupts arriving as the trigger goes out.
void ConnectInterruptingBmc(TUpdateHarness& harness, TBmcModel& model, const TInterruptCase& row)
{
    auto seen = std::make_shared<size_t>(0);
    TBmcBehaviour inner = ModelBehaviour(model);
    harness.Connect([=](const TWireRequest& request) {
        if (CommandName(request.netFnLun, request.command) == row.trigger && ++*seen == row.occurrence) {
            for (int count = 0; count < row.interrupts; ++count) NoteInterrupt();
        }
        return inner(request);
    });
}

void ExpectEnding(TUpdateHarness& harness, TBmcModel& model, const TInterruptCase& row, TResult result,
                  const char* opening)
{
    EXPECT_EQ(result, row.expected) << row.name;
    const std::vector<std::string> runs = harness.Transport().CommandRuns();
    EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name;
    EXPECT_EQ(harness.Transport().Count(0x20, 0x15), row.cancels) << row.name << ": one cancel, never repeated";
    EXPECT_EQ(RunsOf(runs, "Reset"), row.resets) << row.name;
    EXPECT_EQ(RunsOf(runs, opening), 1u) << row.name << ": no retry";
    EXPECT_EQ(CountOf(harness.Output(), Canceled), row.cancels) << row.name;
    EXPECT_EQ(CountOf(harness.Error(), Warning), row.warned ? 1u : 0u) << row.name << harness.Error();
    EXPECT_EQ(model.RunningVersion().major != 1, row.flashed) << row.name;
    if (row.cancels > 0) {
        EXPECT_FALSE(model.UpdateOpen()) << row.name << ": the BMC is free for the next run";
    }
    EXPECT_EQ(harness.Updater().RetryAllowed(), 0) << row.name;
    EXPECT_EQ(InterruptCount(), 0u) << row.name << ": interrupts end the process again after the update";
}

} // namespace

TEST(UpdateInterrupt, KcsUpdateCancelsBeforeFlashingAndWarnsDuringIt)
{
    const TInterruptCase cases[] = {
        {"during the Phase 2 transfer", 0, "PhaseTwo", 10, 1, rcInterrupted, 1, 0, false, false},
        {"during the Retrieve transfer", 1, "Retrieve", 10, 1, rcInterrupted, 1, 0, false, false},
        {"while Phase 1 is polled", 0, "PhaseOne", 1, 1, rcInterrupted, 1, 0, false, false},
        {"once while flashing", 0, "PhaseThree", 1, 1, rcSuccess, 0, 1, true, true},
        {"once while flashing, integrated commands", 1, "UpdateFirmware", 1, 1, rcSuccess, 0, 1, true, true},
        {"twice while flashing", 0, "PhaseThree", 1, 2, rcInterrupted, 0, 0, false, false},
        // The run ends before the BMC is back with its new firmware.
        {"twice while the BMC resets", 0, "Reset", 1, 2, rcInterrupted, 0, 1, false, false},
    };
    for (const TInterruptCase& row : cases) {
        TUpdateHarness harness;
        TBmcSettings settings;
        settings.firmware = {1, 0, 0};
        TBmcModel& model = harness.ConnectModel(settings);
        ConnectInterruptingBmc(harness, model, row);
        gConfiguration->SetCommandVersionSet(row.commandVersion);
        harness.Timings().FirmwareUpdateRetry = 4;
        const std::string path = harness.Folder().File("image.bin");
        TTestImage image;
        image.major = 2;
        WriteTestImage(path, image);
        gFirmwareImage->AddFileName(path.c_str());
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;
        const TResult result = harness.Updater().UpdateFromKcs();
        ExpectEnding(harness, model, row, result, row.commandVersion ? "InitRemote" : "PhaseOne");
    }
}

TEST(UpdateInterrupt, RemoteFetchIsCancelled)
{
    const TInterruptCase row = {"during the fetch", 0, "Retrieve", 1, 1, rcInterrupted, 1, 0, false, false};
    TUpdateHarness harness;
    TBmcSettings settings;
    settings.firmware = {1, 0, 0};
    TBmcModel& model = harness.ConnectModel(settings);
    ConnectInterruptingBmc(harness, model, row);
    ASSERT_EQ(gConfiguration->SetRemoteUri("tftp://127.0.0.1/images/fw.bin"), 0u);
    gConfiguration->SetUpdateType(UpdateRemote);
    harness.Timings().FirmwareUpdateRetry = 4;
    ASSERT_EQ(gTargetDevices->SearchDevices(), 0u);
    const TResult result = harness.Updater().UpdateFromRemote();
    ExpectEnding(harness, model, row, result, "InitRemote");
}
