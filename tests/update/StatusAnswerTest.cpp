// Kcs-mode updates against the simulated BMC in virtual time when the flash
// status answers are busy, lost or slow: a busy status read is asked again
// and never cancels a flashing BMC, a flash that keeps moving is waited for
// past FwUpdateWaitingTime while a stalled one is cancelled, a BMC that told
// 100 percent is reset rather than cancelled, and the updater's flash record
// says when flashing rests on a lost answer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "update/TTargetDevices.h"

namespace {

const uint8_t Firmware = 0x20;
const uint8_t NetFnFirmware = 0x08;
const uint8_t GetStatus = 0x12;
const uint8_t PhaseThree = 0x21;
const uint8_t NodeBusy = 0xC0;
const uint8_t TimedOut = 0xC3;

using TWrap = std::function<TBmcBehaviour(TBmcBehaviour)>;

TBmcBehaviour Plain(TBmcBehaviour bmc)
{
    return bmc;
}

// The status answer that tells 100 percent is lost once, after the BMC
// closed the update on it.
TBmcBehaviour LoseCompletion(TBmcBehaviour bmc)
{
    auto lost = std::make_shared<bool>(false);
    return [=](const TWireRequest& request) {
        const TWireAnswer answer = bmc(request);
        const bool completion = request.command == GetStatus && answer.answered && answer.completionCode == 0 &&
                                !answer.data.empty() && answer.data[0] >= 100;
        if (!completion || *lost) return answer;
        *lost = true;
        return NoAnswer();
    };
}

// Every answer to Phase 3 lost, and every status read after it.
TBmcBehaviour LoseStartAndStatus(TBmcBehaviour bmc)
{
    auto started = std::make_shared<bool>(false);
    return [=](const TWireRequest& request) {
        const TWireAnswer answer = bmc(request);
        if (request.command == PhaseThree) *started = true;
        if (request.command == PhaseThree || (*started && request.command == GetStatus)) return NoAnswer();
        return answer;
    };
}

TBmcBehaviour LoseFirstStart(TBmcBehaviour bmc)
{
    return LoseAnswers(std::move(bmc), Firmware, PhaseThree, 1);
}

struct TStatusCase {
    const char* name;
    uint32_t flashTimeMs;
    uint16_t fwUpdateWaitingTime;
    std::function<void(TBmcFaults&)> faults;
    TWrap wrap;
    TResult expected;
    size_t cancels;
    bool newVersionRuns;
    bool flashed;
    bool flashCertain;
};

} // namespace

TEST(StatusAnswers, BusyLostAndSlowAnswersNeverCancelAFlashingBmc)
{
    // Every status request is tried IPMICommandRetry + 1 = 5 times; the
    // idle check before the opening is the first status request.
    const TStatusCase cases[] = {
        {"busy status reads while flashing", 6000, 400,
         [](TBmcFaults& f) { f.AddAnswer(NetFnFirmware, GetStatus, NodeBusy, 5, 3); }, Plain, 0, 0, true, true, true},
        {"time-out answers to a status read", 6000, 400,
         [](TBmcFaults& f) { f.AddAnswer(NetFnFirmware, GetStatus, TimedOut, 5, 2); }, Plain, 0, 0, true, true, true},
        {"lost start, busy answers to \"has flashing started?\"", 6000, 400,
         [](TBmcFaults& f) { f.AddAnswer(NetFnFirmware, GetStatus, NodeBusy, 10, 1); }, LoseFirstStart, 0, 0, true,
         true, true},
        {"a slow flash that keeps moving past the limit", 30000, 10, [](TBmcFaults&) {}, Plain, 0, 0, true, true, true},
        {"a stall shorter than the limit", 6000, 10,
         [](TBmcFaults& f) {
             f.stallPercent = 50;
             f.stallMs = 8000;
         },
         Plain, 0, 0, true, true, true},
        {"a stalled flash is cancelled", 6000, 10, [](TBmcFaults& f) { f.stuckPercent = 60; }, Plain,
         rcGetUpdateStatusFailed + rcTimeoutFlag, 1, false, true, true},
        {"the answer with 100 percent lost", 6000, 400, [](TBmcFaults&) {}, LoseCompletion, 0, 0, true, true, true},
        {"start and status unanswered: flashing is a guess", 6000, 400, [](TBmcFaults&) {}, LoseStartAndStatus,
         rcInternalUpdateError + rcRetryLimitFlag, 0, false, true, false},
    };
    for (const TStatusCase& row : cases) {
        TUpdateHarness harness;
        TBmcSettings settings;
        settings.flashTimeMs = row.flashTimeMs;
        TBmcModel& model = harness.ConnectModel(settings);
        row.faults(model.Faults());
        harness.Connect(row.wrap(ModelBehaviour(model)));
        harness.Timings().FwUpdateWaitingTime = row.fwUpdateWaitingTime;
        harness.Timings().FirmwareUpdateRetry = 0;
        harness.StageImage(TestImageOfVersion(2, 3));
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;

        EXPECT_EQ(harness.Updater().UpdateFromKcs(), row.expected) << row.name << "\n" << harness.Output();
        const std::vector<std::string> runs = harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, "Cancel"), row.cancels) << row.name;
        EXPECT_EQ(RunsOf(runs, "PhaseOne"), 1u) << row.name << ": opened once";
        EXPECT_EQ(model.RunningVersion().major == 2 && model.RunningVersion().minor == 3, row.newVersionRuns)
            << row.name;
        EXPECT_EQ(harness.Updater().Flashed(), row.flashed) << row.name;
        EXPECT_EQ(harness.Updater().FlashCertain(), row.flashCertain) << row.name;
        if (row.cancels == 0 && row.expected == 0) {
            EXPECT_FALSE(model.UpdateOpen()) << row.name << ": the BMC is not left locked";
        }
    }
}
