// The timed polling steps and the update progress poll against scripted BMC
// answers, in virtual time: results, time limits, the commands repeated and
// the lines printed.
#include <gtest/gtest.h>

#include <functional>

#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TKcsDelivery.h"

namespace {

const uint8_t Fw = 0x20;
const uint8_t PhaseOne = 0x10, PhaseTwo = 0x11, GetStatus = 0x12, InitRemote = 0x17, Retrieve = 0x19;

using TStep = std::function<TResult(TUpdateSteps&)>;

// One step runs against one scripted command, and the row fixes its result, its texts and its
// duration. A minimum equal to the maximum demands exactly that virtual time; the timeout rows
// leave a window of 2 s, the length of one pass of the loop.
struct TPollCase {
    const char* name;
    TStep step;
    uint8_t command;
    std::vector<TWireAnswer> answers; // one per attempt, the last repeats
    TResult expected;
    const char* line;       // printed (debug mode)
    const char* statusLine; // the console's timeout line; nullptr: none
    uint64_t minElapsedMs;
    uint64_t maxElapsedMs;
};

// The size is fixed so that the test of the fallback can check the bytes of the first request:
// 2148 goes out raised by 1024, as 3172 or 0x0C64.
TResult PhaseOneStep(TUpdateSteps& steps)
{
    TScratchpadSize size;
    size.sizeKB = 2148;
    return steps.RunPhaseOne(size);
}

TResult InitiateStep(TUpdateSteps& steps)
{
    uint8_t taskId = 0;
    return steps.InitiateUpdate(1, TScratchpadSize(), &taskId);
}

// A command is tried five times before it counts as failed, so 5 answers script one failed pass
// and 15 script three.
std::vector<TWireAnswer> Repeat(const TWireAnswer& answer, size_t count)
{
    return std::vector<TWireAnswer>(count, answer);
}

std::vector<TWireAnswer> Then(std::vector<TWireAnswer> first, const std::vector<TWireAnswer>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

// Each step repeats its command until the script gives the answer that ends it. In the row with
// three passes, the opening is accepted at once, 15 answers of 0x00 use up three passes of 2 s,
// and the 0x81 comes after another wait of 1 s, which makes exactly 7000 ms. For PhaseOne and
// InitRemote 0x81 is the awaited answer once the update is open, while RunPhaseTwo waits for 0x00.
TEST(TimedPolling, EndsOnTheAwaitedAnswerOrAfterTheLimit)
{
    // A refused attempt is retried 4 times 200 ms apart, so a pass of the
    // loop that gets no awaited answer lasts 2 s (1 s wait, 1 s of pauses).
    const TPollCase cases[] = {
        {"phase one ready at once",
         PhaseOneStep,
         PhaseOne,
         {Answer(0x00), Answer(0x81)},
         0,
         "   FW Update Phase 1 OK\n",
         nullptr,
         1000,
         1000},
        {"phase one ready after three passes", PhaseOneStep, PhaseOne,
         Then({Answer(0x00)}, Then(Repeat(Answer(0x00), 15), {Answer(0x81)})), 0, "   FW Update Phase 1 OK\n", nullptr,
         7000, 7000},
        {"phase one never ready",
         PhaseOneStep,
         PhaseOne,
         {Answer(0x00)},
         rcPhaseOneFailed + rcTimeoutFlag,
         "   FW Update Phase 1 timeout\n",
         "\r   FW Update Phase 1: Timeout\n",
         31000,
         33000},
        {"update initiated at the second opening",
         InitiateStep,
         InitRemote,
         {Answer(0x00, {7}), Answer(0x81)},
         0,
         "   Init Firmware Update OK\n",
         nullptr,
         1000,
         2000},
        {"update never initiated",
         InitiateStep,
         InitRemote,
         {Answer(0x00, {7})},
         rcInitRemoteFailed + rcTimeoutFlag,
         "   Init Firmware Update timeout\n",
         "\r   Init Firmware Update: Timeout\n",
         31000,
         33000},
        {"phase two accepted after memory is ready", [](TUpdateSteps& u) { return u.RunPhaseTwo(); }, PhaseTwo,
         Then(Repeat(Answer(0xC0), 5), {Answer(0x00)}), 0, "   FW Update Phase 2 OK\n", nullptr, 3000, 3000},
        {"phase two never accepted",
         [](TUpdateSteps& u) { return u.RunPhaseTwo(); },
         PhaseTwo,
         {Answer(0x81)},
         rcPhaseTwoFailed + rcTimeoutFlag,
         "   FW Update Phase 2 timeout\n",
         "\r   FW Update Phase 2: Timeout\n",
         181000,
         183000},
        {"retrieve never accepted",
         [](TUpdateSteps& u) { return u.RetrieveImage(1, 7); },
         Retrieve,
         {Answer(0x82)},
         rcRetrieveImageFailed + rcTimeoutFlag,
         "   Retrieve Firmware Image timeout\n",
         "\r   Retrieve Firmware Image: Timeout\n",
         181000,
         183000},
    };
    for (const TPollCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(modeDebug);
        TScriptedBmc bmc;
        bmc.On(Fw, row.command, row.answers);
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        EXPECT_EQ(row.step(harness.Steps()), row.expected) << row.name;
        EXPECT_NE(harness.Output().find(row.line), std::string::npos) << row.name;
        if (row.statusLine) {
            EXPECT_NE(harness.Output().find(row.statusLine), std::string::npos) << row.name;
        } else {
            // The console's timeout lines share this text with its colon and capital letter; the
            // debug lines write timeout in small letters and do not match.
            EXPECT_EQ(harness.Output().find(": Timeout"), std::string::npos) << row.name;
        }
        EXPECT_GE(harness.ElapsedMs(), row.minElapsedMs) << row.name;
        EXPECT_LE(harness.ElapsedMs(), row.maxElapsedMs) << row.name;
        // Repeats in a row count as one run, so a step that polls for minutes still gives 1, and a
        // different command in between would raise it.
        EXPECT_EQ(transport.CommandRuns().size(), 1u) << row.name << ": only the polled command goes out";
    }
}

// The script acts as a BMC with a memory: it accepts or refuses the opening by its form, and once
// open it answers 0x81 to each further request. With 0xC7 the 4-byte form is refused, the 1-byte
// form opens the update and the next poll uses 1 byte again, hence 2 legacy requests. A 0x81
// before the opening means that another update holds the BMC, and the step must not try the legacy
// form then.
TEST(TimedPolling, PhaseOneFallsBackToTheLegacyFormAndPollsInIt)
{
    struct TFormCase {
        const char* name;
        uint8_t newFormCode; // answer to the 4-byte form
        TResult expected;
        size_t legacyRequests; // 1-byte requests sent
    };
    const TFormCase cases[] = {
        {"new form accepted", 0x00, 0, 0},
        {"new form refused, legacy used", 0xC7, 0, 2},
        {"another update running", 0x81, rcUpdateInProgress + rcRetryLimitFlag, 0},
    };
    for (const TFormCase& row : cases) {
        TUpdateHarness harness;
        TScriptedBmc bmc;
        // Captured by reference, so it has to outlive the step; it belongs to one row and starts
        // closed for the next.
        bool opened = false;
        bmc.OnCall(Fw, PhaseOne, [&](const TWireRequest& request) {
            if (!opened) {
                // Only the 4-byte form gets the row's refusal; a 1-byte request falls through and
                // opens the update.
                if (request.data.size() == 4 && row.newFormCode != 0x00) return Answer(row.newFormCode);
                opened = true;
                return Answer(0x00);
            }
            return Answer(0x81);
        });
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        EXPECT_EQ(PhaseOneStep(harness.Steps()), row.expected) << row.name;
        size_t legacy = 0;
        for (const TWireRequest& request : transport.Sent())
            if (request.data.size() == 1) ++legacy;
        EXPECT_EQ(legacy, row.legacyRequests) << row.name;
        // The chosen form is remembered: 0 after the fallback, and still 1 when the BMC was busy,
        // since that refusal says nothing against the new form.
        EXPECT_EQ(harness.Steps().NewPhaseOne(), row.legacyRequests ? 0 : 1) << row.name;
        if (row.expected == 0 && row.newFormCode == 0x00) {
            // 2148 + 1024 KiB, big-endian.
            EXPECT_EQ(transport.Sent().front().data, (std::vector<uint8_t>{0x00, 0x00, 0x0C, 0x64})) << row.name;
        }
    }
}

// The kcs form of phase two gives up on short memory well before the three minutes that
// RunPhaseTwo allows. Whether it does depends on the code and the time: 0x82 or 0xC0 for 25 s ends
// in a timeout, 0xC0 for 5 s is waited out, and 0xCC for the same 25 s is polled until the BMC
// accepts.
TEST(TimedPolling, KcsPhaseTwoGivesUpWhenMemoryStaysShort)
{
    struct TMemoryCase {
        const char* name;
        uint8_t refusal;     // completion code while memory is short
        uint64_t shortForMs; // from the start of the step
        TResult expected;
        bool memoryLine;
    };
    const TMemoryCase cases[] = {
        {"insufficient memory for 25 s", 0x82, 25000, rcPhaseTwoFailed + rcTimeoutFlag, true},
        {"still acquiring memory for 25 s", 0xC0, 25000, rcPhaseTwoFailed + rcTimeoutFlag, true},
        {"memory ready after 5 s", 0xC0, 5000, 0, false},
        {"other refusal for 25 s is no memory shortage", 0xCC, 25000, 0, false},
    };
    for (const TMemoryCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(modeDebug);
        const std::string file = harness.WriteImageFile("image.bin", 1000);
        const uint64_t startMs = harness.Clock().NowMilliseconds();
        TScriptedBmc bmc;
        bmc.OnCall(Fw, PhaseTwo, [&](const TWireRequest& request) {
            // Strictly less, so a request at exactly 25000 ms is already accepted in the rows of
            // 25 s.
            return request.atMs - startMs < row.shortForMs ? Answer(row.refusal) : Answer(0x00);
        });
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        EXPECT_EQ(TKcsDelivery(harness.Steps(), harness.Timings()).RunKcsPhaseTwo(file.c_str()), row.expected)
            << row.name;
        EXPECT_EQ(harness.Output().find("Insufficient memory or fail to acquire memory space.") != std::string::npos,
                  row.memoryLine)
            << row.name;
        const uint64_t lastMs = transport.Sent().back().atMs - startMs;
        if (row.memoryLine) {
            // The step ends with the first answer that comes 20 s or more after its start.
            EXPECT_GE(lastMs, 19000u) << row.name;
            // At 25 s the BMC would have accepted; a last request before that shows that the step
            // gave up by itself.
            EXPECT_LT(lastMs, 25000u) << row.name;
            EXPECT_NE(harness.Output().find("\r\n   FW Update Phase 2: Timeout\n"), std::string::npos) << row.name;
        }
    }
}

// The script answers by the time since the start, so a row can change the BMC's state at a chosen
// moment. The flashing row reports ms / 40, which is 74 at 2999 ms, and jumps to 100 at 3000 ms. A
// command that fails at 5 s ends the poll with 22; when its attempts carry past the 400 s mark,
// the failure counts as a timeout.
TEST(UpdateStatusPoll, WaitsForOneHundredPercent)
{
    struct TStatusCase {
        const char* name;
        uint8_t kind;
        std::function<TWireAnswer(uint64_t elapsedMs)> answer;
        TResult expected;
        const char* line;
        uint64_t minElapsedMs;
    };
    const TStatusCase cases[] = {
        {"flashing completes", 1,
         [](uint64_t ms) { return Answer(0x00, {static_cast<uint8_t>(ms >= 3000 ? 100 : ms / 40)}); }, 0,
         "\r   Firmware update status: 100 percent", 3000},
        {"transfer completes", 2,
         [](uint64_t ms) { return Answer(0x00, {static_cast<uint8_t>(ms >= 2000 ? 100 : 30)}); }, 0,
         "\r   Remote firmware image transferring status: 100 percent", 2000},
        {"stuck at 60 percent", 1, [](uint64_t) { return Answer(0x00, {60}); }, rcGetUpdateStatusFailed + rcTimeoutFlag,
         "\r   Firmware update status: Timeout     \n", 401000},
        {"command fails once before the limit", 1,
         [](uint64_t ms) { return ms >= 5000 ? Answer(0xFF) : Answer(0x00, {60}); }, 22,
         "   Firmware update status: 60 percent", 5000},
        {"command fails once after the limit", 1,
         [](uint64_t ms) { return ms >= 399500 ? NoAnswer() : Answer(0x00, {60}); },
         rcGetUpdateStatusFailed + rcTimeoutFlag, "   Firmware update status timeout\n", 400000},
    };
    for (const TStatusCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(modeDebug);
        const uint64_t startMs = harness.Clock().NowMilliseconds();
        TScriptedBmc bmc;
        bmc.OnCall(Fw, GetStatus, [&](const TWireRequest& request) {
            EXPECT_EQ(request.data, std::vector<uint8_t>{row.kind}) << row.name;
            return row.answer(request.atMs - startMs);
        });
        harness.Connect(bmc.Behaviour());
        EXPECT_EQ(harness.Steps().PollUpdateStatus(row.kind), row.expected) << row.name;
        EXPECT_NE(harness.Output().find(row.line), std::string::npos) << row.name;
        EXPECT_GE(harness.ElapsedMs(), row.minElapsedMs) << row.name;
        // Tied to the result in both directions: the line must be missing when the poll failed.
        EXPECT_EQ(harness.Output().find("   Get Firmware Update Status OK\n") != std::string::npos, row.expected == 0)
            << row.name;
    }
}

// Two levels of repetition meet here: a command is resent within its five attempts, but the
// progress poll does not start another one after it failed.
TEST(UpdateStatusPoll, AFailedCommandIsNotRepeated)
{
    TUpdateHarness harness;
    TScriptedBmc bmc;
    bmc.On(Fw, GetStatus, {Answer(0x00, {10}), Answer(0x84)});
    TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
    EXPECT_EQ(harness.Steps().PollUpdateStatus(1), 22u);
    // One good poll, then one command with its five attempts.
    EXPECT_EQ(transport.Count(Fw, GetStatus), 6u);
}

// A lost clock must end a step instead of letting it wait without a limit. The number of requests
// shows when the clock is read: phase one opens first, so 1 request is out when no start time can
// be had, while phase two, retrieve and the status poll read the clock first and send 0. With 500
// ms of clock, the first wait of 1 s in phase one outlasts it, so the poll after that wait is the
// second and last request.
TEST(TimedPolling, UnreadableClockEndsWithThePlainCode)
{
    // readableForMs 0: the start time cannot be read; 500: the clock is lost
    // after the start, at the first reading that follows a command.
    struct TClockCase {
        const char* name;
        TStep step;
        uint8_t command;
        std::vector<TWireAnswer> answers;
        uint64_t readableForMs;
        TResult expected;
        // Phase two and retrieve print a blank before the line break and the other steps do not,
        // hence the two spellings below.
        const char* clockError;
        size_t requests;
        const char* okLine; // the step's own, printed only when it succeeded
    };
    const char* const Error = "\n   Getting system time error\n";
    const char* const ErrorWithBlank = "\n   Getting system time error \n";
    TStep phaseTwo = [](TUpdateSteps& u) { return u.RunPhaseTwo(); };
    TStep retrieve = [](TUpdateSteps& u) { return u.RetrieveImage(1, 7); };
    TStep status = [](TUpdateSteps& u) { return u.PollUpdateStatus(1); };
    const char* const PhaseOneOk = "   FW Update Phase 1 OK\n";
    const char* const PhaseTwoOk = "   FW Update Phase 2 OK\n";
    const char* const StatusOk = "   Get Firmware Update Status OK\n";
    // An accepted phase two wins over the lost clock and returns 0, although the clock error is
    // printed; the status poll fails even at 100 percent.
    const TClockCase cases[] = {
        {"phase one: no start time after the opening",
         PhaseOneStep,
         PhaseOne,
         {Answer(0x00)},
         0,
         26,
         Error,
         1,
         PhaseOneOk},
        {"phase one: clock lost while not ready",
         PhaseOneStep,
         PhaseOne,
         {Answer(0x00)},
         500,
         26,
         Error,
         2,
         PhaseOneOk},
        {"init: clock lost while not initiated",
         InitiateStep,
         InitRemote,
         {Answer(0x00, {7})},
         500,
         38,
         Error,
         2,
         "   Init Firmware Update OK\n"},
        {"phase two: no start time", phaseTwo, PhaseTwo, {Answer(0x00)}, 0, 27, ErrorWithBlank, 0, PhaseTwoOk},
        {"phase two: clock lost while refused",
         phaseTwo,
         PhaseTwo,
         {Answer(0xC0)},
         500,
         27,
         ErrorWithBlank,
         1,
         PhaseTwoOk},
        {"phase two: accepted in the pass the clock was lost",
         phaseTwo,
         PhaseTwo,
         {Answer(0x00)},
         500,
         0,
         ErrorWithBlank,
         1,
         PhaseTwoOk},
        {"retrieve: no start time",
         retrieve,
         Retrieve,
         {Answer(0x00)},
         0,
         40,
         ErrorWithBlank,
         0,
         "   Retrieve Firmware Image OK\n"},
        {"status: no start time", status, GetStatus, {Answer(0x00, {100})}, 0, 22, Error, 0, StatusOk},
        {"status: clock lost at 50 percent", status, GetStatus, {Answer(0x00, {50})}, 500, 22, Error, 1, StatusOk},
        // The progress poll reads the clock before it looks at the percentage.
        {"status: clock lost at 100 percent", status, GetStatus, {Answer(0x00, {100})}, 500, 22, Error, 1, StatusOk},
        {"status: clock lost with a refused poll", status, GetStatus, {Answer(0xFF)}, 500, 22, Error, 1, StatusOk},
    };
    for (const TClockCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(modeDebug);
        // Otherwise a refused command would go out five times and the request counts would depend
        // on the retries.
        harness.Timings().IPMICommandRetry = 0; // one request per command
        TScriptedBmc bmc;
        bmc.On(Fw, row.command, row.answers);
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        // Has to exist while the step runs; declared after the harness, it is destroyed before the
        // harness whose clock it was given.
        TBrokenClock broken(harness.Clock(), row.readableForMs);
        EXPECT_EQ(row.step(harness.Steps()), row.expected) << row.name;
        EXPECT_EQ(transport.Sent().size(), row.requests) << row.name;
        const std::string output = harness.Output();
        EXPECT_NE(output.find(row.clockError), std::string::npos) << row.name << "\n" << output;
        EXPECT_EQ(output.find("   Elapsed time = "), std::string::npos) << row.name << ": no times without a clock";
        // Leaving out the first letter matches both Timeout and timeout.
        EXPECT_EQ(output.find("imeout"), std::string::npos) << row.name;
        EXPECT_EQ(output.find(row.okLine) != std::string::npos, row.expected == 0) << row.name;
    }
}
