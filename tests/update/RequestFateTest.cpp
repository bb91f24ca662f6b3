// Whole updates against the simulated BMC in virtual time when a library
// says that a request whose answer was lost may have reached the BMC: a
// graceful reset is then not sent again and the BMC is waited for as after
// an answered reset, and a lost image piece ends the attempt (cancelled,
// then repeated) instead of being sent again. With a library that cannot
// say, the reset is sent again as before.
#include <gtest/gtest.h>

#include <string>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "update/TTargetDevices.h"

namespace {

const uint8_t Firmware = 0x20, Oem = 0xB8;
const uint8_t PhaseTwo = 0x11, Retrieve = 0x19, Reset = 0xCC;
const size_t Every = 1000;

struct TFateCase {
    const char* name;
    uint8_t commandVersion;
    uint8_t netFnLun;
    uint8_t command;
    size_t lostAnswers;
    bool librarySaysSo;
    TResult expected;
    uint32_t resetsExecuted;
    size_t opens;
    size_t cancels;
};

} // namespace

TEST(RequestFate, ALostAnswerIsActedOnAsTheBmcMayHaveExecutedIt)
{
    const TFateCase cases[] = {
        {"reset answer lost once", 0, Oem, Reset, 1, true, 0, 1, 1, 0},
        {"every reset answer lost", 1, Oem, Reset, Every, true, 0, 1, 1, 0},
        {"Phase 2 piece answer lost", 0, Firmware, PhaseTwo, 1, true, 0, 1, 2, 1},
        {"Retrieve data piece answer lost", 1, Firmware, Retrieve, 1, true, 0, 1, 2, 1},
        // A library that cannot say: the reset goes out again, into a BMC
        // that is already resetting, and the update ends as before.
        {"reset answer lost, the library cannot say", 0, Oem, Reset, 1, false, rcResetFailed + rcRetryLimitFlag, 1, 1,
         0},
    };
    for (const TFateCase& row : cases) {
        TUpdateHarness harness;
        TBmcSettings settings;
        settings.flashTimeMs = 4000;
        TBmcModel& model = harness.ConnectModel(settings);
        const TBmcBehaviour bmc = ModelBehaviour(model);
        harness.Connect(row.librarySaysSo ? LoseAnswersSayingSo(bmc, row.netFnLun, row.command, row.lostAnswers)
                                          : LoseAnswers(bmc, row.netFnLun, row.command, row.lostAnswers));
        gConfiguration->SetCommandVersionSet(row.commandVersion);
        harness.StageImage(TestImageOfVersion(2, 3));
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        EXPECT_EQ(harness.Updater().UpdateFromKcs(), row.expected) << row.name << "\n" << harness.Output();
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(model.Trace().Counts(Oem, Reset).executed, row.resetsExecuted) << row.name;
        EXPECT_EQ(RunsOf(runs, row.commandVersion ? "InitRemote" : "PhaseOne"), row.opens) << row.name;
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name;
        if (row.expected == rcSuccess) {
            EXPECT_EQ(model.RunningVersion().major, 2) << row.name;
            EXPECT_EQ(model.RunningVersion().minor, 3) << row.name;
        }
    }
}
