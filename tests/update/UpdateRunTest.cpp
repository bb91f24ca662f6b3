// The one order of an update run, driven through a scripted procedure: what
// each step's outcome makes the run do next (the next step, another attempt,
// the end), which cancels go to the BMC and what the flash record says.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "UpdateHarness.h"
#include "update/TUpdateRun.h"

namespace {

const uint8_t Fw = 0x20, Oem = 0xB8;
const uint8_t GetVersion = 0x13, Cancel = 0x15, Reset = 0xCC;

// What a scripted step does at its n-th call; the last entry repeats.
struct TScriptedStep {
    TStepOutcome outcome;
    bool throws = false;
};

using TStepScript = std::map<std::string, std::vector<TScriptedStep>>;

// A procedure that only reports what its script says and records the
// steps the run called, one letter each.
class TScriptedProcedure : public TUpdateProcedure {
public:
    explicit TScriptedProcedure(TStepScript script) : script(std::move(script)) {}

    TStepOutcome Enter() override { return Next("Enter", "E"); }
    const char* DeviceName() const override { return "Velmora"; }
    TStepOutcome Prepare(TAttemptState&) override { return Next("Prepare", "P"); }
    TStepOutcome Open(TAttemptState&) override { return Next("Open", "O"); }
    TStepOutcome Deliver(TAttemptState&) override { return Next("Deliver", "D"); }
    TStepOutcome StartFlashing(TAttemptState&) override { return Next("Start", "S"); }
    TStepOutcome Finish(TAttemptState&) override { return Next("Finish", "F"); }
    void Release() override { calls += "R"; }
    bool SecondResetAllowed() const override { return false; }

    std::string calls;

private:
    TStepOutcome Next(const std::string& step, const char* letter)
    {
        calls += letter;
        const auto found = script.find(step);
        // Unscripted steps succeed; the start reports a finished flash, so
        // the run's own poll is left out.
        if (found == script.end()) return step == "Start" ? StepDone(false, flashFinished) : StepDone();
        const size_t index = used[step]++;
        const std::vector<TScriptedStep>& answers = found->second;
        const TScriptedStep& chosen = answers[index < answers.size() ? index : answers.size() - 1];
        if (chosen.throws) throw std::runtime_error("scripted fault");
        return chosen.outcome;
    }

    TStepScript script;
    std::map<std::string, size_t> used;
};

TScriptedStep Fails(TResult result, bool cancel = true)
{
    return {StepFailed(result, "scripted", cancel), false};
}

TScriptedStep GivesUp(TResult result, bool cancel, TFlashKnowledge flashing = flashNone)
{
    return {StepGivesUp(result, "scripted", cancel, flashing), false};
}

TScriptedStep Done(bool cancel = true, TFlashKnowledge flashing = flashNone)
{
    return {StepDone(cancel, flashing), false};
}

TScriptedStep Throws()
{
    return {StepDone(), true};
}

} // namespace

TEST(UpdateRun, EachOutcomeDecidesWhatFollows)
{
    struct TRunCase {
        const char* name;
        uint16_t firmwareUpdateRetry;
        TStepScript script;
        const char* calls;
        TResult expected;
        size_t cancels;
        size_t resets;
        bool flashed;
        bool flashCertain;
    };
    const TRunCase cases[] = {
        {"every step succeeds", 4, {}, "EPODSFR", rcSuccess, 0, 0, true, true},
        {"entry ends the run",
         4,
         {{"Enter", {GivesUp(rcFileNotFound, false)}}},
         "E",
         rcFileNotFound,
         0,
         0,
         false,
         true},
        {"revision display ends without an attempt",
         4,
         {{"Enter", {GivesUp(rcSuccess, false)}}},
         "E",
         rcSuccess,
         0,
         0,
         false,
         true},
        {"preparation fails: nothing released, nothing cancelled",
         4,
         {{"Prepare", {GivesUp(rcComWmiFailed, false)}}},
         "EP",
         rcComWmiFailed,
         0,
         0,
         false,
         true},
        {"refused opening: cancelled and repeated to the limit",
         1,
         {{"Open", {Fails(rcPhaseOneFailed)}}},
         "EPORPOR",
         rcPhaseOneFailed,
         2,
         0,
         false,
         true},
        {"another update owns the BMC: left alone",
         4,
         {{"Open", {GivesUp(rcUpdateInProgress, false)}}},
         "EPOR",
         rcUpdateInProgress,
         0,
         0,
         false,
         true},
        {"failed delivery, then success",
         4,
         {{"Deliver", {Fails(rcPhaseTwoFailed), Done()}}},
         "EPODRPODSFR",
         rcSuccess,
         1,
         0,
         true,
         true},
        {"refused start: cancelled and repeated",
         4,
         {{"Start", {Fails(rcPhaseThreeFailed), Done(false, flashFinished)}}},
         "EPODSRPODSFR",
         rcSuccess,
         1,
         0,
         true,
         true},
        {"start unanswered, status unknown: nothing cancelled, no retry",
         4,
         {{"Start", {GivesUp(rcPhaseThreeFailed, false, flashUnknown)}}},
         "EPODSR",
         rcPhaseThreeFailed,
         0,
         0,
         true,
         false},
        {"old version after the reset: reset and flashed again",
         4,
         {{"Finish", {Fails(rcFailed, false), Done(false)}}},
         "EPODSFRPODSFR",
         rcSuccess,
         0,
         1,
         true,
         true},
        {"BMC not back: no retry, nothing cancelled",
         4,
         {{"Finish", {GivesUp(rcGetVersionFailed, false)}}},
         "EPODSFR",
         rcGetVersionFailed,
         0,
         0,
         true,
         true},
        {"a fault before flashing: cancelled, no retry",
         4,
         {{"Deliver", {Throws()}}},
         "EPODR",
         rcFailed,
         1,
         0,
         false,
         true},
        {"a fault while flashing: nothing cancelled",
         4,
         {{"Finish", {Throws()}}},
         "EPODSFR",
         rcFailed,
         0,
         0,
         true,
         true},
    };
    for (const TRunCase& row : cases) {
        TUpdateHarness harness;
        harness.Timings().FirmwareUpdateRetry = row.firmwareUpdateRetry;
        harness.Timings().FwRebootWaitingTime = 20;
        harness.Timings().PostFwRebootWaitingTime = 9;
        TScriptedBmc bmc;
        bmc.On(Fw, Cancel, {Answer(0x00)});
        bmc.On(Oem, Reset, {Answer(0x00)});
        bmc.On(Fw, GetVersion, {Answer(0x00, {2, 1, 0, 0})});
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        TScriptedProcedure procedure(row.script);
        TFlashRecord flash;
        const TUpdateRunParts parts = {harness.State(),   harness.Steps(), harness.Ending(),
                                       harness.Timings(), false,           flash};
        TUpdateRun run(procedure, parts);

        EXPECT_EQ(run.Run(), row.expected) << row.name;
        EXPECT_EQ(procedure.calls, row.calls) << row.name;
        EXPECT_EQ(transport.Count(Fw, Cancel), row.cancels) << row.name;
        EXPECT_EQ(transport.Count(Oem, Reset), row.resets) << row.name;
        EXPECT_EQ(flash.flashed, row.flashed) << row.name;
        EXPECT_EQ(flash.certain, row.flashCertain) << row.name;
        EXPECT_EQ(harness.Retry().retryAllowed, 0) << row.name << ": a finished run leaves nothing to repeat";
    }
}
