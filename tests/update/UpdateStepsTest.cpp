// The update steps that send their command once (idle check, interface
// choice, start of flashing, clearing private storage) and the fixed wait
// for a copied image: requests, results and the lines each one prints.
#include <gtest/gtest.h>

#include <functional>

#include "UpdateHarness.h"
#include "output/TMessenger.h"

namespace {

const uint8_t Fw = 0x20;
// UpdateFirmware has the same number as Fw, but here it is a command and there the net function,
// so the two cannot be exchanged.
const uint8_t PhaseThree = 0x21, GetStatus = 0x12, SetImageStatus = 0x16, SetRemoteConfig = 0x18, UpdateFirmware = 0x20;

using TStep = std::function<TResult(TUpdateSteps&)>;

} // namespace

// Runs each step directly on the harness's own TUpdateSteps against a BMC scripted for one
// command, then compares the result, the request bytes and the printed lines.
TEST(SingleSteps, SentOnceWithTheirLinesAndResults)
{
    struct TStepCase {
        const char* name;
        TStep step;
        uint8_t command;
        uint8_t completionCode;
        TResult expected;
        std::vector<uint8_t> request;
        const char* heading;
        const char* resultLine; // nullptr: the step prints no line of its own
        const char* statusLine; // console line of a failure; nullptr: none
    };
    // The accepted and the refused row share one step, so only the completion code can account for
    // their different results.
    TStep phaseThree = [](TUpdateSteps& u) { return u.RunPhaseThree(); };
    TStep updateFirmware = [](TUpdateSteps& u) { return u.RunUpdateFirmware(1, 9); };
    TStep imageStatus = [](TUpdateSteps& u) { return u.SetImageStatus(); };
    // A refusal is expected as a base code plus rcRetryLimitFlag, and the base depends on the
    // completion code: 0x81 gives rcUpdateInProgress and 0xD5 gives rcCommandNotSupported. In the
    // SetInbandRetrieve rows the third argument comes back as the last request byte, 1 for kcs and
    // 0 for the scratchpad.
    const TStepCase cases[] = {
        {"phase three accepted",
         phaseThree,
         PhaseThree,
         0x00,
         0,
         {},
         "\n   FW Update Phase 3 : ",
         "   FW Update Phase 3 OK\n",
         nullptr},
        {"phase three refused",
         phaseThree,
         PhaseThree,
         0x81,
         rcUpdateInProgress + rcRetryLimitFlag,
         {},
         "\n   FW Update Phase 3 : ",
         "   FW Update Phase 3 Failed\n",
         "\r   FW Update Phase 3: Failed\n"},
        {"update firmware accepted",
         updateFirmware,
         UpdateFirmware,
         0x00,
         0,
         {1, 9},
         "\n   Update Firmware : ",
         "   Update Firmware OK\n",
         nullptr},
        {"update firmware refused",
         updateFirmware,
         UpdateFirmware,
         0xD5,
         rcCommandNotSupported + rcRetryLimitFlag,
         {1, 9},
         "\n   Update Firmware : ",
         "   Update Firmware Failed\n",
         "\r   Update Firmware: Failed\n"},
        {"image through kcs",
         [](TUpdateSteps& u) { return u.SetInbandRetrieve(1, 9, 1); },
         SetRemoteConfig,
         0x00,
         0,
         {1, 9, 2, 0, 1},
         "\n   Set Inband Data Retrieve Interface : ",
         "   Set Inband Data Retrieve Interface OK\n",
         nullptr},
        {"image through the scratchpad refused",
         [](TUpdateSteps& u) { return u.SetInbandRetrieve(1, 9, 0); },
         SetRemoteConfig,
         0x88,
         rcInvalidTaskId + rcRetryLimitFlag,
         {1, 9, 2, 0, 0},
         "\n   Set Inband Data Retrieve Interface : ",
         "   Set Inband Data Retrieve Interface Failed\n",
         "\r   Set Inband Data Retrieve Interface: Failed\n"},
        {"private storage cleared",
         imageStatus,
         SetImageStatus,
         0x00,
         0,
         {1, 0},
         "\n   Set Firmware Image Status : ",
         "   Set Firmware Image Status OK\n",
         nullptr},
        {"private storage not cleared",
         imageStatus,
         SetImageStatus,
         0xCC,
         rcSetImageStatusFailed + rcRetryLimitFlag,
         {1, 0},
         "\n   Set Firmware Image Status : ",
         nullptr,
         nullptr},
    };
    for (const TStepCase& row : cases) {
        TUpdateHarness harness;
        // The result lines are detail output that normal mode hides, so the rows need debug mode.
        gMessenger->SetMode(modeDebug);
        TScriptedBmc bmc;
        bmc.On(Fw, row.command, {Answer(row.completionCode)});
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        EXPECT_EQ(row.step(harness.Steps()), row.expected) << row.name;
        // Has to stop the test here, because front() below must not be called on an empty list.
        ASSERT_FALSE(transport.Sent().empty()) << row.name;
        EXPECT_EQ(transport.CommandRuns().size(), 1u) << row.name << ": one command, never repeated";
        EXPECT_EQ(transport.Sent().front().command, row.command) << row.name;
        EXPECT_EQ(transport.Sent().front().data, row.request) << row.name;
        const std::string output = harness.Output();
        // Later checks look only at the text behind the heading, which proves the order as well as
        // the presence of the lines. A missing heading leaves this empty and fails the next check.
        const std::string afterHeading = TextAfter(output, row.heading);
        EXPECT_FALSE(afterHeading.empty()) << row.name << "\n" << output;
        if (row.resultLine) {
            EXPECT_NE(afterHeading.find(row.resultLine), std::string::npos) << row.name << "\n" << output;
        } else {
            // Only the row for private storage that was not cleared has no result line, so this
            // branch can name the success line of that step.
            EXPECT_EQ(afterHeading.find("Set Firmware Image Status OK"), std::string::npos) << row.name;
        }
        if (row.statusLine) {
            EXPECT_NE(afterHeading.find(row.statusLine), std::string::npos) << row.name;
        } else {
            // The colon separates the two kinds of failure line: "Phase 3: Failed" is the status
            // line, while the detail line "Phase 3 Failed" does not match here.
            EXPECT_EQ(afterHeading.find(": Failed\n"), std::string::npos) << row.name;
        }
    }
}

TEST(SingleSteps, FailureStatusLinesReachTheConsoleInNormalMode)
{
    // The detail lines stay hidden; the console's status line does not.
    TUpdateHarness harness;
    TScriptedBmc bmc;
    bmc.On(Fw, PhaseThree, {Answer(0xFF)});
    harness.Connect(bmc.Behaviour());
    // The mode is left as the harness set it up. Completion code 0xFF is expected as
    // rcInternalUpdateError with the retry limit flag added.
    EXPECT_EQ(harness.Steps().RunPhaseThree(), rcInternalUpdateError + rcRetryLimitFlag);
    EXPECT_NE(harness.Output().find("\r   FW Update Phase 3: Failed\n"), std::string::npos) << harness.Output();
    // This text has no colon after "Phase 3", so the status line found above cannot be mistaken
    // for it.
    EXPECT_EQ(harness.Output().find("   FW Update Phase 3 Failed\n"), std::string::npos) << harness.Output();
}

// Asks for the update status once per row and turns the answer into idle or busy. Only completion
// code 0x86 counts as idle.
TEST(IdleCheck, OnlyAnUpdateNotInitiatedMeansIdle)
{
    struct TIdleCase {
        const char* name;
        TWireAnswer answer;
        TResult expected;
    };
    // A successful answer is not a good result here: 0x00 with a progress of 40 means that an
    // update is running, and it gives 22, the same as the unrelated code 0xCC.
    const TIdleCase cases[] = {
        {"not initiated: idle", Answer(0x86), 0},
        {"update in progress", Answer(0x81), 15},
        {"progress reported: an update runs", Answer(0x00, {40}), 22},
        {"BMC error", Answer(0xFF), 21},
        {"another completion code", Answer(0xCC), 22},
    };
    for (const TIdleCase& row : cases) {
        TUpdateHarness harness;
        TScriptedBmc bmc;
        bmc.On(Fw, GetStatus, {row.answer});
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        // The retry flag is dropped: the result is a plain base code.
        EXPECT_EQ(harness.Steps().CheckUpdateIdle(), row.expected) << row.name;
        ASSERT_FALSE(transport.Sent().empty()) << row.name;
        // The braces make a list with the single byte 1, not a list of length 1 holding zero.
        EXPECT_EQ(transport.Sent().front().data, std::vector<uint8_t>{1}) << row.name << ": status of flashing";
        EXPECT_EQ(transport.CommandRuns(), std::vector<std::string>{"GetStatus"}) << row.name;
    }
}

// Measures the wait on the virtual clock, so no real time passes, and no transport is connected
// because the step sends nothing.
TEST(ImageTransferWait, OneSpinnerSecondPerConfiguredSecond)
{
    // Zero is the edge case: no sleep takes place, but both the announcement and the closing line
    // are still expected.
    for (uint16_t seconds : {5, 1, 0}) {
        TUpdateHarness harness;
        // The steps object was built together with the harness, so this checks too that the
        // waiting time is read when the step runs.
        harness.Timings().ImageTransferWaitingTime = seconds;
        EXPECT_EQ(harness.Steps().WaitImageTransfer(), rcSuccess);
        EXPECT_EQ(harness.ElapsedMs(), seconds * 1000u) << seconds;
        // Together with the elapsed time this fixes the length of a sleep: 5 sleeps in 5000 ms are
        // one second each.
        EXPECT_EQ(harness.Clock().SleepCount(), seconds) << seconds;
        const std::string output = harness.Output();
        const std::string announced =
            "\n   Wait " + std::to_string(seconds) + " seconds for image transfer to complete.\n";
        // Position 0 means that the announcement is the first thing printed.
        EXPECT_EQ(output.find(announced), 0u) << seconds << "\n" << output;
        EXPECT_TRUE(PrintedInOrder(output, {announced, "\r   Wait ... OK\n"})) << seconds << "\n" << output;
    }
}
