// The KCS state machine against the simulated registers when the BMC's
// side misbehaves: each injected fault ends as the error exit and one
// retry make it end, or as a failed request within its time limit, and the
// interface is left usable whenever the fault has passed.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "KcsFixtures.h"
#include "KcsPort.h"

namespace {

using TKind = TKcsFaultKind;
const unsigned WaitLimitMs = 50;

struct TRecoveryCase {
    const char* name;
    std::vector<TKcsFault> faults;
    bool answers;
    unsigned transferLimitMs;
    int expected;
    unsigned attempts;
    unsigned recoveries;
    unsigned recovered;
    uint8_t errorStatus;    // status code the recovery read, when one ran
    unsigned requestsTaken; // complete requests the BMC saw
    unsigned timeBoundMs;   // the request is over within this much virtual time
    bool usableAfterwards;  // a clean request goes through afterwards
};

inline void PrintTo(const TRecoveryCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// The request is netFn/LUN, command and 6 data bytes: input bytes 0 to 7,
// then the READ codes of the read phase from 8 on.
const std::vector<uint8_t> Request = {0x18, 0x01, 1, 2, 3, 4, 5, 6};

const TRecoveryCase RecoveryCases[] = {
    {"NoFault", {}, true, 0, KcsOk, 1, 0, 0, 0x00, 1, 5, true},
    {"SlowInputBufferStillInTime",
     {MakeFault(TKind::inputStuck, 3, 1, 0, 30)},
     true,
     0,
     KcsOk,
     1,
     0,
     0,
     0x00,
     1,
     WaitLimitMs,
     true},
    {"InputBufferStuckForGoodMidWrite",
     {MakeFault(TKind::inputStuck, 3, 1)},
     true,
     0,
     KcsTimeout,
     1,
     1,
     0,
     0x00,
     0,
     3 * WaitLimitMs,
     false},
    {"InputBufferStuckForGoodAtFirstByte",
     {MakeFault(TKind::inputStuck, 0, 1)},
     true,
     0,
     KcsTimeout,
     1,
     1,
     0,
     0x00,
     0,
     3 * WaitLimitMs,
     false},
    {"InputBufferStuckInReadPhase",
     {MakeFault(TKind::inputStuck, 9, 1)},
     true,
     0,
     KcsTimeout,
     1,
     1,
     0,
     0x00,
     1,
     3 * WaitLimitMs,
     false},
    {"OutputNeverSetOnce",
     {MakeFault(TKind::outputNeverSet, 2, 1)},
     true,
     0,
     KcsOk,
     2,
     1,
     1,
     0x01,
     2,
     2 * WaitLimitMs,
     true},
    {"OutputNeverSetEveryTime",
     {MakeFault(TKind::outputNeverSet, 0, 0)},
     true,
     0,
     KcsTimeout,
     2,
     2,
     2,
     0x01,
     2,
     3 * WaitLimitMs,
     false},
    {"OutputNeverSetWithinTransferLimit",
     {MakeFault(TKind::outputNeverSet, 0, 0)},
     true,
     70,
     KcsTimeout,
     2,
     2,
     2,
     0x01,
     2,
     70 + 2,
     false},
    {"ErrorStateMidWriteOnceLengthError",
     {MakeFault(TKind::errorState, 4, 1, 0x06)},
     true,
     0,
     KcsOk,
     2,
     1,
     1,
     0x06,
     1,
     5,
     true},
    {"ErrorStateMidWriteEveryTimeUnspecified",
     {MakeFault(TKind::errorState, 4, 0, 0xFF)},
     true,
     0,
     KcsProtocolError,
     2,
     2,
     2,
     0xFF,
     0,
     5,
     false},
    {"ErrorStateAtLastRequestByte",
     {MakeFault(TKind::errorState, 7, 1, 0x02)},
     true,
     0,
     KcsOk,
     2,
     1,
     1,
     0x02,
     1,
     5,
     true},
    {"ErrorStateInReadPhase", {MakeFault(TKind::errorState, 10, 1, 0x80)}, true, 0, KcsOk, 2, 1, 1, 0x80, 2, 5, true},
    {"BmcAbortsMidWriteOnce", {MakeFault(TKind::bmcAbort, 2, 1, 0x01)}, true, 0, KcsOk, 2, 1, 1, 0x01, 1, 5, true},
    {"BmcAbortsEveryTime",
     {MakeFault(TKind::bmcAbort, 2, 0, 0x01)},
     true,
     0,
     KcsProtocolError,
     2,
     2,
     2,
     0x01,
     0,
     5,
     false},
    // Idle without the dummy byte: the host sees the abort when OBF never comes.
    {"BmcAbortsInReadPhase",
     {MakeFault(TKind::bmcAbort, 9, 1, 0x01)},
     true,
     0,
     KcsOk,
     2,
     1,
     1,
     0x01,
     2,
     WaitLimitMs + 5,
     true},
    {"TwoDifferentFaultsExhaustTheRetry",
     {MakeFault(TKind::errorState, 1, 1, 0x06), MakeFault(TKind::bmcAbort, 5, 1, 0x01)},
     true,
     0,
     KcsProtocolError,
     2,
     2,
     2,
     0x01,
     0,
     5,
     true},
    {"BmcWithoutAnswer", {}, false, 0, KcsTimeout, 2, 2, 2, 0x01, 2, 3 * WaitLimitMs, false},
};

} // namespace

class KcsRecovery : public ::testing::TestWithParam<TRecoveryCase> {};

TEST_P(KcsRecovery, EndsAsTheRecoverySaysOrFailsInTime)
{
    const TRecoveryCase& row = GetParam();
    TPatternResponder responder;
    responder.answers = row.answers;
    responder.responseLength = 5;
    TSimulatedKcs kcs(responder, WaitLimitMs, row.transferLimitMs);
    for (const TKcsFault& fault : row.faults) kcs.bmc.Inject(fault);

    uint8_t response[64] = {};
    unsigned length = 0;
    TKcsReport report;
    const uint64_t startMs = kcs.clock.NowMilliseconds();
    const int result = KcsTransactReported(&kcs.ports.Ports(), Request.data(), static_cast<unsigned>(Request.size()),
                                           response, sizeof response, &length, &report);
    const uint64_t elapsedMs = kcs.clock.NowMilliseconds() - startMs;

    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(report.attempts, row.attempts);
    EXPECT_EQ(report.recoveries, row.recoveries);
    EXPECT_EQ(report.recovered, row.recovered);
    if (row.recovered > 0) {
        EXPECT_EQ(report.errorStatus, row.errorStatus);
    }
    EXPECT_EQ(kcs.bmc.Requests().size(), row.requestsTaken);
    for (const TKcsBytes& taken : kcs.bmc.Requests()) EXPECT_EQ(taken, Request);
    EXPECT_LE(elapsedMs, row.timeBoundMs);
    if (result == KcsOk) {
        TKcsBytes expected = {0x1C, 0x01, 0x00};
        const TKcsBytes data = Pattern(5);
        expected.insert(expected.end(), data.begin(), data.end());
        EXPECT_EQ(TKcsBytes(response, response + length), expected);
    }
    // The state machine itself never writes over an input the BMC has not
    // taken, nor reads an output that is not there.
    EXPECT_EQ(kcs.bmc.Counts().writesWhileInputFull, 0u);
    EXPECT_EQ(kcs.bmc.Counts().readsWhileOutputEmpty, 0u);

    if (!row.usableAfterwards) return;
    responder.answers = true;
    length = 0;
    EXPECT_EQ(KcsTransactReported(&kcs.ports.Ports(), Request.data(), static_cast<unsigned>(Request.size()), response,
                                  sizeof response, &length, &report),
              KcsOk);
    EXPECT_EQ(report.attempts, 1u);
    EXPECT_EQ(length, 8u);
}

INSTANTIATE_TEST_SUITE_P(InjectedFaults, KcsRecovery, ::testing::ValuesIn(RecoveryCases),
                         [](const ::testing::TestParamInfo<TRecoveryCase>& info) { return info.param.name; });

// A BMC that is down (resetting) leaves the input buffer full; once it is
// back, the interface starts from idle and the next request goes through.
TEST(KcsRecoveryAfterReset, InterfaceComesBackIdle)
{
    class TResettingResponder : public TPatternResponder {
    public:
        bool Running() override { return running; }
        bool running = false;
    } responder;
    TSimulatedKcs kcs(responder, WaitLimitMs);
    uint8_t response[64];
    unsigned length = 0;
    TKcsReport report;
    EXPECT_EQ(KcsTransactReported(&kcs.ports.Ports(), Request.data(), 8, response, sizeof response, &length, &report),
              KcsTimeout);
    EXPECT_EQ(report.recovered, 0u);
    EXPECT_EQ(kcs.bmc.Counts().transfers, 0u);

    responder.running = true;
    EXPECT_EQ(KcsTransactReported(&kcs.ports.Ports(), Request.data(), 8, response, sizeof response, &length, &report),
              KcsOk);
    EXPECT_EQ(report.attempts, 1u);
    EXPECT_EQ(kcs.bmc.Counts().interfaceResets, 1u);
    ASSERT_EQ(kcs.bmc.Requests().size(), 1u);
    EXPECT_EQ(kcs.bmc.Requests()[0], Request);
}
