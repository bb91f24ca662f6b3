// Fault injection of the simulated BMC, set up through the same fault
// descriptions bmcsim reads: each fault and the answers it must cause.
#include "ModelHarness.h"
#include "TSimConfiguration.h"

using namespace bmc;

namespace {

// The first three bytes are the number 32473 with the low byte first; the answer of the reset
// depends on these bytes being exact.
const std::vector<uint8_t> ResetRequest{0xD9, 0x7E, 0x00, 0x06, 0x43, 0x00};
// Memory to reserve in KiB, high byte first: 0x0C64 asks for 3172 KiB.
const std::vector<uint8_t> PhaseOneNew{0x00, 0x00, 0x0C, 0x64};
// Four bytes of piece number, one length byte, then the data. The number 0xFFFFFFFF marks the last
// piece, which is what "refuse-piece:last" matches.
const std::vector<uint8_t> PieceLast{0xFF, 0xFF, 0xFF, 0xFF, 1, 0xAA};
const std::vector<uint8_t> PieceZero{0, 0, 0, 0, 1, 0xAA};

// Must return void because ASSERT_TRUE leaves by a plain return. A bad fault text therefore ends
// only this helper: the test is marked failed, but its caller goes on.
void ApplyFaults(TModelHarness& harness, const std::vector<std::string>& faultTexts)
{
    for (const auto& faultText : faultTexts) {
        std::string error;
        ASSERT_TRUE(ApplyFaultText(faultText, harness.model.Faults(), error)) << error;
    }
}

// Runs a whole legacy update with a valid image up to the answer of the
// reset, then waits out the reset time.
void UpdateAndReset(TModelHarness& h, const std::vector<uint8_t>& image)
{
    ASSERT_EQ(h.Code(CmdPhaseOne, PhaseOneNew), 0);
    // The update is ready 2000 ms after Phase 1; pieces sent sooner would be answered as busy.
    h.clock.Advance(2000);
    ASSERT_EQ(h.SendPhaseTwoPieces(image, 175), 0);
    ASSERT_EQ(h.Code(CmdPhaseThree), 0);
    // Flashing takes 10000 ms of virtual time, so the next status request tells 100 percent. That
    // answer closes the update, and the reset then meets a finished flash instead of breaking one
    // off.
    h.clock.Advance(10000);
    h.Fw(CmdGetUpdateStatus, {1});
    ASSERT_EQ(h.Send(OEM, CmdGracefulReset, ResetRequest).code, 0);
    h.clock.Advance(30000);
}

} // namespace

TEST(BmcFaults, EachFaultGivesItsAnswers)
{
    struct TScript {
        std::vector<std::string> faults;
        // A step holds the milliseconds to advance first, the network function, the command, the
        // request data, the expected code and, where it matters, the expected answer data.
        std::vector<TStep> steps;
    };
    // In "answer" the fields after the completion code are a count and a number of requests to let
    // pass first: ":1:1" answers the first request normally, the second with 0xC0 and the third
    // normally again. A count of 0 sets no limit, and "*" matches each command of that network
    // function, so the OEM reset still succeeds. For "memory-not-ready:25" the waits add up to
    // 2000 + 22999 = 24999 ms, still busy, and one more millisecond makes 25 seconds, although
    // Phase 1 already reported the update as open.
    const TScript scripts[] = {
        {{"no-boot-versions"},
         {{0, F, CmdGetFirmwareVersion, {1}, CcInvalidDataField}, {0, F, CmdGetFirmwareVersion, {0}, 0}}},
        {{"board-type-unsupported"},
         {{0, F, CmdGetFirmwareVersion, {2}, CcInvalidDataField}, {0, F, CmdGetFirmwareVersion, {1}, 0}}},
        {{"answer:0x08:0x13:0xC0:2"},
         {{0, F, CmdGetFirmwareVersion, {0}, 0xC0},
          {0, F, CmdGetFirmwareVersion, {0}, 0xC0},
          {0, F, CmdGetFirmwareVersion, {0}, 0},
          {0, F, CmdGetUpdateStatus, {1}, CcUpdateNotInitiated}}},
        {{"answer:0x08:0x13:0xC0:1:1"},
         {{0, F, CmdGetFirmwareVersion, {0}, 0},
          {0, F, CmdGetFirmwareVersion, {0}, 0xC0},
          {0, F, CmdGetFirmwareVersion, {0}, 0}}},
        {{"answer:0x08:*:0xFF:0"},
         {{0, F, CmdGetFirmwareVersion, {0}, 0xFF},
          {0, F, CmdPhaseOne, PhaseOneNew, 0xFF},
          {0, OEM, CmdGracefulReset, ResetRequest, 0}}},
        {{"drop:0x08:0x13:2"},
         {{0, F, CmdGetFirmwareVersion, {0}, NoAnswer},
          {0, F, CmdGetUpdateStatus, {1}, CcUpdateNotInitiated},
          {0, F, CmdGetFirmwareVersion, {0}, NoAnswer},
          {0, F, CmdGetFirmwareVersion, {0}, 0}}},
        // A dropped Phase 1 never opened the update; one whose answer was
        // lost did, so the next one finds it open and not yet ready.
        {{"drop:0x08:0x10:1"}, {{0, F, CmdPhaseOne, PhaseOneNew, NoAnswer}, {0, F, CmdPhaseOne, PhaseOneNew, 0}}},
        {{"lose:0x08:0x10:1"},
         {{0, F, CmdPhaseOne, PhaseOneNew, NoAnswer},
          {0, F, CmdPhaseOne, PhaseOneNew, CcNodeBusy},
          {0, F, CmdGetUpdateStatus, {1}, 0}}},
        {{"update-running"},
         {{0, F, CmdGetUpdateStatus, {1}, CcUpdateInProgress},
          {0, F, CmdPhaseOne, PhaseOneNew, CcUpdateInProgress},
          {0, F, CmdInitRemoteUpdate, {1, 1, 1, 0, 0, 0, 9}, CcUpdateInProgress}}},
        {{"refuse-new-phase1"},
         {{0, F, CmdPhaseOne, PhaseOneNew, CcRequestLengthInvalid},
          {0, F, CmdPhaseOne, {2}, 0},
          {2000, F, CmdPhaseOne, {2}, CcUpdateInProgress}}},
        {{"memory-not-ready:25"},
         {{0, F, CmdPhaseOne, PhaseOneNew, 0},
          {2000, F, CmdPhaseOne, PhaseOneNew, CcUpdateInProgress},
          {0, F, CmdPhaseTwo, PieceLast, CcNodeBusy},
          {22999, F, CmdPhaseTwo, PieceLast, CcNodeBusy},
          {1, F, CmdPhaseTwo, PieceLast, 0}}},
        {{"never-ready"},
         {{0, F, CmdPhaseOne, PhaseOneNew, 0},
          {600000, F, CmdPhaseOne, PhaseOneNew, CcNodeBusy},
          {0, F, CmdInitRemoteUpdate, {1, 1, 1, 0, 0, 0, 9}, CcNodeBusy}}},
        {{"refuse-piece:0:0xCC:1", "refuse-piece:last:0x82"},
         {{0, F, CmdPhaseOne, PhaseOneNew, 0},
          {2000, F, CmdPhaseTwo, PieceZero, 0xCC},
          {0, F, CmdPhaseTwo, PieceZero, 0},
          {0, F, CmdPhaseTwo, PieceLast, 0x82},
          {0, F, CmdPhaseTwo, PieceLast, 0}}},
        {{"status-fails:0xFF:2"},
         {{0, F, CmdGetUpdateStatus, {1}, 0xFF},
          {0, F, CmdGetUpdateStatus, {2}, 0xFF},
          {0, F, CmdGetUpdateStatus, {1}, CcUpdateNotInitiated}}},
        {{"cancel-refused"},
         {{0, F, CmdPhaseOne, PhaseOneNew, 0},
          {0, F, CmdCancelUpdate, {}, 0xFF},
          {0, F, CmdGetUpdateStatus, {1}, 0, std::vector<uint8_t>{0}}}},
        {{"reset-refused:0xD5"},
         {{0, OEM, CmdGracefulReset, ResetRequest, 0xD5}, {0, F, CmdGetFirmwareVersion, {0}, 0}}},
        {{"no-timeout-commands"},
         {{0, F, CmdGetUpdateTimeout, {0, 0}, CcInvalidCommand},
          {0, F, CmdSetUpdateTimeout, {0, 0, 60}, CcInvalidCommand}}},
        {{"never-back"},
         {{0, OEM, CmdGracefulReset, ResetRequest, 0}, {3600000, F, CmdGetFirmwareVersion, {0}, NoAnswer}}},
    };
    for (const auto& script : scripts) {
        // A new harness for each script, since fault counts, an open update and the advanced clock
        // would otherwise leak into the next one.
        TModelHarness harness;
        ApplyFaults(harness, script.faults);
        // The first fault text labels the failures, so a script needs at least one fault.
        RunSteps(harness, script.steps, script.faults[0]);
    }
}

TEST(BmcFaults, StuckStatusNeverReachesHundred)
{
    TModelHarness h;
    ApplyFaults(h, {"stuck:60"});
    ASSERT_EQ(h.Code(CmdPhaseOne, PhaseOneNew), 0);
    h.clock.Advance(2000);
    ASSERT_EQ(h.SendPhaseTwoPieces(MakeImage("2.0.0"), 175), 0);
    ASSERT_EQ(h.Code(CmdPhaseThree), 0);
    h.clock.Advance(3000);
    // 3000 of 10000 ms are gone, so the fault does not yet show: the status climbs normally until
    // it meets its limit of 60.
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {1}).data, std::vector<uint8_t>{30});
    // Forty times the normal flash time, yet below the default update time-out of 3600 s, so 60 is
    // a standstill and not a passing value or a closed update.
    h.clock.Advance(400000);
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {1}).data, std::vector<uint8_t>{60});
    ASSERT_EQ(h.Send(OEM, CmdGracefulReset, ResetRequest).code, 0);
    h.clock.Advance(30000);
    // The flash never finished, so the reset brings back the version the model started with.
    EXPECT_EQ(h.Version(), (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST(BmcFaults, ResetOutcomes)
{
    struct TCase {
        const char* fault;
        // Major, minor, then the third number in two bytes with the high byte first: 2.5.1 becomes
        // 2, 5, 0, 1.
        std::vector<uint8_t> versionAfter;
    };
    const TCase cases[] = {
        {"", {2, 5, 0, 1}},
        {"old-version", {1, 0, 0, 0}},
    };
    for (const auto& item : cases) {
        TModelHarness h;
        // Only a text with at least one character is parsed as a fault; otherwise the update runs
        // undisturbed and serves as the comparison.
        if (*item.fault != '\0') ApplyFaults(h, {item.fault});
        UpdateAndReset(h, MakeImage("2.5.1"));
        EXPECT_EQ(h.Version(), item.versionAfter) << item.fault;
    }
}

TEST(BmcFaults, ServerUnreachableEvenWithAFetcher)
{
    // Fetch would report success, so a model that wrongly used it would show up both in the
    // transfer status and in the call count.
    struct TNeverCalled : TImageFetcher {
        bool Fetch(const TFetchRequest&, TFetchProgress&, std::vector<uint8_t>&, TFetchFailure&, std::string&) override
        {
            ++calls;
            return true;
        }
        int calls = 0;
    } fetcher;
    TModelHarness h(TModelHarness::QuickSettings(), &fetcher);
    ApplyFaults(h, {"server-unreachable"});
    const TReply init = h.Fw(CmdInitRemoteUpdate, {1, 0, 1, 0, 0, 0, 0});
    ASSERT_EQ(init.code, 0);
    const uint8_t task = init.data[0];
    const std::string uri = "http://127.0.0.1/fw.bin";
    // Version 1, the task, parameter 1 (the URI), a zero, the last-piece flag, then offset and
    // length in two bytes each. The URI has 23 characters, so the high length byte can stay 0.
    std::vector<uint8_t> piece{1, task, 1, 0, 1, 0, 0, 0, static_cast<uint8_t>(uri.size())};
    piece.insert(piece.end(), uri.begin(), uri.end());
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, piece), 0);
    ASSERT_EQ(h.Code(CmdRetrieveImage, {1, task}), 0);
    // Selector 2 asks for the transfer, selector 1 for the flashing. Retrieving is accepted with 0
    // and the failure appears only here.
    EXPECT_EQ(h.Code(CmdGetUpdateStatus, {2}), CcImageTransferFailed);
    EXPECT_EQ(fetcher.calls, 0);
}
