// Kcs-mode updates against the simulated BMC in virtual time when answers
// get lost after the BMC acted on a request: a start of flashing that seems
// to fail while the BMC flashes is neither cancelled nor reset, an opening
// whose own repeat reads "already in progress" is cancelled and tried again,
// and an exception out of a step still ends with a result and a cancel.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TTargetDevices.h"

namespace {

const uint8_t Firmware = 0x20;
const uint8_t PhaseOne = 0x10;
const uint8_t PhaseTwo = 0x11;
const uint8_t GetStatus = 0x12;
const uint8_t InitRemote = 0x17;
const uint8_t UpdateFirmware = 0x20;
const uint8_t PhaseThree = 0x21;

const char* const Canceled = "\n   Firmware update canceled. \n";
const char* const Success = "\n   Firmware update successful \n";

// A BMC running 1.0 and an image of 2.3 for it, ready for UpdateFromKcs.
TBmcModel& PrepareKcsUpdate(TUpdateHarness& harness, const TBmcSettings& settings, uint8_t commandVersion)
{
    TBmcModel& model = harness.ConnectModel(settings);
    gConfiguration->SetCommandVersionSet(commandVersion);
    harness.StageImage(TestImageOfVersion(2, 3));
    return model;
}

bool RunsFlashedImage(TBmcModel& model)
{
    return model.RunningVersion().major == 2 && model.RunningVersion().minor == 3;
}

std::string Joined(const std::vector<std::string>& runs)
{
    std::string text;
    for (const std::string& run : runs) text += run + " ";
    return text;
}

enum TStatusAfterStart { statusFromBmc, statusUnanswered, statusNotInitiated };

// What happens to the start of flashing and to the status asked after it.
struct TStartScript {
    size_t lostAnswers;       // attempts at the start whose answer is lost
    uint8_t refusal;          // 0: the BMC acts on the start; else it never does and answers this
    TStatusAfterStart status; // Get Firmware Update Status once the start went out
};

TBmcBehaviour ScriptStart(TBmcModel& model, uint8_t startCommand, TStartScript script)
{
    TBmcBehaviour bmc = ModelBehaviour(model);
    auto startCalls = std::make_shared<size_t>(0);
    return [=](const TWireRequest& request) {
        if (request.netFnLun == Firmware && request.command == startCommand) {
            const size_t call = (*startCalls)++;
            if (script.refusal != 0) return call < script.lostAnswers ? NoAnswer() : Answer(script.refusal);
            const TWireAnswer answer = bmc(request);
            return call < script.lostAnswers ? NoAnswer() : answer;
        }
        if (*startCalls != 0 && request.netFnLun == Firmware && request.command == GetStatus) {
            if (script.status == statusUnanswered) return NoAnswer();
            if (script.status == statusNotInitiated) return Answer(0x86);
        }
        return bmc(request);
    };
}

} // namespace

TEST(LostAnswers, AStartOfFlashingThatSeemsToFailIsCancelledOnlyWhenTheBmcDoesNotFlash)
{
    struct TStartCase {
        const char* name;
        uint8_t commandVersion;
        uint32_t flashTimeMs;
        TStartScript script;
        TResult expected;
        size_t cancels;
        size_t resets;
        bool flashed;
    };
    const TStartCase cases[] = {
        {"Phase 3 acted on, its answer lost", 0, 10000, {1, 0, statusFromBmc}, 0, 0, 1, true},
        {"Update Firmware acted on, its answer lost", 1, 10000, {1, 0, statusFromBmc}, 0, 0, 1, true},
        // Every answer lost while the short flash ends: the status already tells 100.
        {"Update Firmware acted on, every answer lost", 1, 500, {5, 0, statusFromBmc}, 0, 0, 1, true},
        {"start acted on, its answer and the status lost",
         0,
         10000,
         {1, 0, statusUnanswered},
         rcPhaseThreeFailed + rcRetryLimitFlag,
         0,
         0,
         false},
        {"start accepted, the status lost while flashing",
         1,
         10000,
         {0, 0, statusUnanswered},
         rcGetUpdateStatusFailed,
         0,
         0,
         false},
        // The BMC did not start: cancelled as before (no retry allowed here).
        {"start never arrived, the BMC holds no update",
         0,
         10000,
         {1, 0xFF, statusNotInitiated},
         rcInternalUpdateError + rcRetryLimitFlag,
         1,
         0,
         false},
        {"start refused on every try, nothing lost",
         1,
         10000,
         {0, 0xD5, statusFromBmc},
         rcCommandNotSupported + rcRetryLimitFlag,
         1,
         0,
         false},
    };
    for (const TStartCase& row : cases) {
        TUpdateHarness harness;
        TBmcSettings settings;
        settings.flashTimeMs = row.flashTimeMs;
        TBmcModel& model = PrepareKcsUpdate(harness, settings, row.commandVersion);
        harness.Connect(ScriptStart(model, row.commandVersion ? UpdateFirmware : PhaseThree, row.script));
        harness.Timings().FirmwareUpdateRetry = 0;
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        EXPECT_EQ(harness.Updater().UpdateFromKcs(), row.expected) << row.name;
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsOf(runs, "Reset"), row.resets) << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsFlashedImage(model), row.flashed) << row.name;
        EXPECT_EQ(CountOf(harness.Output(), Success), row.expected == 0 ? 1u : 0u) << row.name;
        EXPECT_EQ(harness.Updater().RetryAllowed(), 0) << row.name;
    }
}

TEST(LostAnswers, AlreadyInProgressAfterALostOpeningIsOurOwnUpdateAndIsCancelled)
{
    struct TOpeningCase {
        const char* name;
        uint8_t commandVersion;
        size_t lostAnswers; // answers to the opening command lost after the BMC acted on them
        bool otherUpdate;   // another update takes the BMC at the opening
        TResult expected;
        size_t openings;
        size_t cancels;
        const char* report; // the failed attempt's final report, "" for none
    };
    const TOpeningCase cases[] = {
        {"Phase 1 answer lost", 0, 1, false, 0, 2, 1, "   Firmware Update Phase 1 Failed\n"},
        // The new form's every answer lost: the legacy form meets our update.
        {"every Phase 1 answer lost", 0, 5, false, 0, 2, 1, "   Firmware Update Phase 1 Failed\n"},
        {"Init answer lost", 1, 1, false, 0, 2, 1, "   Initialize Remote Firmware Update Failed\n"},
        // Left to the final report of the run; the attempt reports nothing.
        {"another update, nothing lost", 0, 0, true, rcUpdateInProgress + rcRetryLimitFlag, 1, 0, ""},
    };
    for (const TOpeningCase& row : cases) {
        TUpdateHarness harness;
        TBmcModel& model = PrepareKcsUpdate(harness, TBmcSettings(), row.commandVersion);
        const uint8_t opening = row.commandVersion ? InitRemote : PhaseOne;
        if (row.otherUpdate) model.Faults().AddAnswer(0x08, opening, 0x81, 0);
        harness.Connect(LoseAnswers(ModelBehaviour(model), Firmware, opening, row.lostAnswers));
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        EXPECT_EQ(harness.Updater().UpdateFromKcs(), row.expected) << row.name;
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, row.commandVersion ? "InitRemote" : "PhaseOne"), row.openings)
            << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsFlashedImage(model), row.expected == 0) << row.name;
        if (row.report[0] != '\0') {
            EXPECT_NE(harness.Error().find(row.report), std::string::npos) << row.name << "\n" << harness.Error();
        } else {
            EXPECT_EQ(harness.Error(), "") << row.name;
        }
        if (row.cancels) {
            EXPECT_TRUE(PrintedInOrder(harness.Output(), {Canceled, Success})) << row.name;
        }
    }
}

TEST(LostAnswers, AnExceptionOutOfAStepEndsTheUpdateWithAResultAndCancelsBeforeFlashing)
{
    struct TThrowCase {
        const char* name;
        uint8_t command; // the first request of it throws
        bool noMemory;
        size_t cancels;
    };
    const TThrowCase cases[] = {
        {"during Phase 2", PhaseTwo, false, 1},
        {"no memory during Phase 2", PhaseTwo, true, 1},
        {"while flashing", PhaseThree, false, 0},
    };
    for (const TThrowCase& row : cases) {
        TUpdateHarness harness;
        TBmcModel& model = PrepareKcsUpdate(harness, TBmcSettings(), 0);
        TBmcBehaviour bmc = ModelBehaviour(model);
        TBmcModel* bmcModel = &model;
        auto thrown = std::make_shared<bool>(false);
        harness.Connect([=](const TWireRequest& request) {
            // Flashing starts first; the status poll after it throws.
            const bool target = request.command == (row.command == PhaseThree ? GetStatus : row.command);
            const bool armed = row.command != PhaseThree || bmcModel->UpdateOpen();
            if (target && armed && !*thrown && request.netFnLun == Firmware) {
                *thrown = true;
                if (row.noMemory) throw std::bad_alloc();
                throw std::out_of_range("stoull");
            }
            return bmc(request);
        });
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        TResult result = rcSuccess;
        EXPECT_NO_THROW(result = harness.Updater().UpdateFromKcs()) << row.name;
        EXPECT_EQ(result, rcFailed) << row.name;
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name << ": " << Joined(runs);
        EXPECT_EQ(RunsOf(runs, "PhaseOne"), 1u) << row.name << ": no retry";
        EXPECT_EQ(RunsOf(runs, "Reset"), 0u) << row.name;
        EXPECT_NE(harness.Error().find("Internal error"), std::string::npos) << row.name;
        EXPECT_EQ(harness.Updater().RetryAllowed(), 0) << row.name;
    }
}
