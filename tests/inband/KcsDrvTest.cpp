// The direct KCS library as built, on the simulated register pair: every
// request and response length through the entry points byte for byte, the
// answers it refuses, the status register check of the open and the notes
// an operator can ask for.
#if !defined(_WIN32) // loads the library with dlopen
#include <gtest/gtest.h>

#include <stdlib.h>

#include <ostream>
#include <string>

#include "KcsFixtures.h"
#include "KcsPort.h"
#include "LoadedLibrary.h"

namespace {

// Status numbers of the library.
enum { Answered = 0, TimedOut = 1, NotOpen = 10, NoIpmb = 11, BadArguments = 12, Truncated = 13, StrayAnswer = 14 };

// Every test loads the library afresh and routes its port functions to the simulated registers, so
// no real I/O port is touched. A test that opens the library stores the result in handle, which
// lets TearDown close it even after a failed assertion.
class KcsDrvFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.Complete()) << dlerror();
        usePorts = library.Entry<TKcsUsePortsEntry>(KCS_USE_PORTS_ENTRY);
        ASSERT_NE(usePorts, nullptr);
        // The routing has to be in place before any open, because the open already reads the
        // status register.
        usePorts(&kcs.ports.Ports());
        // A value inherited from the caller's environment would switch the notes on and break the
        // tests that expect an empty stderr.
        unsetenv("TARVIK_KCSDRV_DEBUG");
    }
    void TearDown() override
    {
        // Closed while the simulated ports are still routed. Zero means that nothing was opened.
        if (handle != 0) library.close(handle);
        usePorts(nullptr);
        unsetenv("TARVIK_KCSDRV_DEBUG");
    }

    int32_t Request(uint8_t netFnLun, uint8_t command, const TKcsBytes& data, uint8_t& completionCode,
                    TKcsBytes& response)
    {
        return RequestThrough(library, handle, netFnLun, command, data, completionCode, response);
    }

    TLoadedLibrary library{BinderyLibrary("QeltDrv", "libkcsdrv.so")};
    TKcsUsePortsEntry usePorts = nullptr;
    TPatternResponder responder;
    // Built on responder, so it must stay declared after it: members are constructed in
    // declaration order.
    TSimulatedKcs kcs{responder};
    int32_t handle = 0;
};

// How many polls the simulated BMC lets pass on its input and output side, handed to SetLatency.
struct TLatency {
    const char* name;
    unsigned inputPolls;
    unsigned outputPolls;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// bytes.
inline void PrintTo(const TLatency& row, std::ostream* stream)
{
    *stream << row.name;
}

const TLatency Latencies[] = {{"ImmediateBmc", 0, 0}, {"BmcThatTakesItsTime", 3, 5}};

class KcsDrvLengths : public KcsDrvFixture, public ::testing::WithParamInterface<TLatency> {};

} // namespace

// Request data lengths 0 to 255, each with a response of the same length
// and of the complementary one, so both directions see every length.
TEST_P(KcsDrvLengths, EveryLengthCrossesByteForByte)
{
    kcs.bmc.SetLatency(GetParam().inputPolls, GetParam().outputPolls);
    handle = library.open();
    ASSERT_NE(handle, 0);
    size_t exchanges = 0;
    // Request length 10, for example, is sent twice, with responses of 10 and 245 bytes. The 256
    // lengths make 512 exchanges, and the completion code takes every byte value on the way.
    for (size_t requestLength = 0; requestLength <= 255; ++requestLength) {
        for (const size_t responseLength : {requestLength, 255 - requestLength}) {
            responder.responseLength = responseLength;
            responder.completionCode = static_cast<uint8_t>(requestLength);
            const TKcsBytes data = Pattern(requestLength);
            uint8_t completionCode = 0;
            TKcsBytes response;
            ASSERT_EQ(Request(0xB8, 0x42, data, completionCode, response), Answered) << requestLength;
            EXPECT_EQ(completionCode, static_cast<uint8_t>(requestLength));
            EXPECT_EQ(response, Pattern(responseLength)) << requestLength << "/" << responseLength;
            TKcsBytes sent = {0xB8, 0x42};
            sent.insert(sent.end(), data.begin(), data.end());
            // Checking the count first proves that a new request arrived. Otherwise back() could
            // still show the previous one.
            ASSERT_EQ(kcs.bmc.Requests().size(), ++exchanges);
            EXPECT_EQ(kcs.bmc.Requests().back(), sent) << requestLength;
        }
    }
    EXPECT_EQ(kcs.bmc.Counts().transfers, exchanges) << "no transfer needed a retry";
    EXPECT_EQ(kcs.bmc.Counts().errorExits, 0u);
    // A KCS host may write only while the input buffer is empty and read only while the output
    // buffer is full, so both counters must stay at zero.
    EXPECT_EQ(kcs.bmc.Counts().writesWhileInputFull, 0u);
    EXPECT_EQ(kcs.bmc.Counts().readsWhileOutputEmpty, 0u);
}

INSTANTIATE_TEST_SUITE_P(SimulatedRegisters, KcsDrvLengths, ::testing::ValuesIn(Latencies),
                         [](const ::testing::TestParamInfo<TLatency>& info) { return info.param.name; });

// The responder's settings for one answer, and the status the library must return for it.
struct TRefusalCase {
    const char* name;
    size_t responseLength;
    uint8_t answerNetFnStep;
    uint8_t commandShift;
    bool answers;
    int32_t status;
};

inline void PrintTo(const TRefusalCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// The responder adds four times answerNetFnStep to the first byte: request 0x18 is properly
// answered with 0x1C, while step 0 sends 0x18 back. A commandShift of 1 turns command 0x01 into
// 0x02. The first two rows sit on either side of the 256-byte limit.
const TRefusalCase RefusalCases[] = {
    {"FullBuffer", 256, 1, 0, true, Answered},
    {"MoreThanTheBuffer", 257, 1, 0, true, Truncated},
    {"AnswerToAnotherCommand", 2, 1, 1, true, StrayAnswer},
    {"AnswerWithTheRequestsNetworkFunction", 2, 0, 0, true, StrayAnswer},
    {"NoAnswer", 2, 1, 0, false, TimedOut},
};

class KcsDrvRefusals : public KcsDrvFixture, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(KcsDrvRefusals, TakesOnlyAWholeAnswerToItsOwnRequest)
{
    const TRefusalCase& row = GetParam();
    responder.responseLength = row.responseLength;
    responder.answerNetFnStep = row.answerNetFnStep;
    responder.commandShift = row.commandShift;
    responder.answers = row.answers;
    handle = library.open();
    ASSERT_NE(handle, 0);
    // Set only after the open, so the notes captured below can come from the request alone.
    setenv("TARVIK_KCSDRV_DEBUG", "1", 1);
    uint8_t completionCode = 0;
    TKcsBytes response;
    // Virtual time, so the bound below of 2 * 50 + 5 = 105 ms does not depend on the speed of the
    // machine. The 50 is the default wait limit of TSimulatedKcs.
    const uint64_t startMs = kcs.clock.NowMilliseconds();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Request(0x18, 0x01, {}, completionCode, response), row.status);
    const std::string notes = ::testing::internal::GetCapturedStderr();
    // Two attempts with one recovery between them at the most.
    EXPECT_LE(kcs.clock.NowMilliseconds() - startMs, 2 * 50u + 5);
    // Even with notes switched on, a good answer prints nothing. A refusal must begin with the
    // request's network function and command; rfind from position 0 matches only at the start.
    if (row.status == Answered) {
        EXPECT_EQ(response, Pattern(row.responseLength));
        EXPECT_EQ(notes, "");
    } else {
        EXPECT_EQ(notes.rfind("kcsdrv: request 0x18/0x01", 0), 0u) << notes;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, KcsDrvRefusals, ::testing::ValuesIn(RefusalCases),
                         [](const ::testing::TestParamInfo<TRefusalCase>& info) { return info.param.name; });

TEST_F(KcsDrvFixture, RequestsNeedAnOpenHandleAndBuffers)
{
    uint8_t completionCode = 0;
    uint8_t buffer[TARVIK_RESPONSE_CAPACITY];
    uint16_t length = sizeof buffer;
    // Nothing has been opened yet, so even a plausible handle such as 1 must be refused.
    EXPECT_EQ(library.request(1, 0x18, 0x01, nullptr, 0, &completionCode, buffer, &length), NotOpen);
    handle = library.open();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(library.request(handle + 1, 0x18, 0x01, nullptr, 0, &completionCode, buffer, &length), NotOpen);
    // Null data is wrong only together with a length: the last request of this test passes null
    // with length 0 and is answered.
    EXPECT_EQ(library.request(handle, 0x18, 0x01, nullptr, 3, &completionCode, buffer, &length), BadArguments);
    EXPECT_EQ(library.request(handle, 0x18, 0x01, nullptr, 0, nullptr, buffer, &length), BadArguments);
    EXPECT_EQ(library.request(handle, 0x18, 0x01, nullptr, 0, &completionCode, nullptr, &length), BadArguments);
    EXPECT_EQ(library.ipmbRequest(handle, 0x2C, 0x18, 0x01, nullptr, 0, &completionCode, buffer, &length), NoIpmb);
    EXPECT_EQ(kcs.bmc.Counts().Operations(), 1u) << "only the open's status read reached the registers";
    // The refusals above must leave the handle usable.
    EXPECT_EQ(library.request(handle, 0x18, 0x01, nullptr, 0, &completionCode, buffer, &length), Answered);
}

namespace {

// Registers on a floating bus: everything reads all ones.
uint8_t FloatingRead(void*)
{
    return 0xFF;
}
void FloatingWrite(void*, uint8_t) {}
// Time stands still here, so the open has to reach its verdict without waiting for a time limit to
// run out.
long long FrozenClock(void*)
{
    return 0;
}
void NoPause(void*) {}

} // namespace

TEST_F(KcsDrvFixture, NoInterfaceWhereTheStatusRegisterReadsAllOnes)
{
    const TKcsPorts floating = {
        FloatingRead, FloatingRead, FloatingWrite, FloatingWrite, FrozenClock, NoPause, nullptr, 50, 0};
    usePorts(&floating);
    // The silent round comes first because the variable, once set, stays until TearDown. The
    // second round also shows that the library notices the change between two opens.
    for (const bool notesWanted : {false, true}) {
        if (notesWanted) setenv("TARVIK_KCSDRV_DEBUG", "1", 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(library.open(), 0);
        const std::string notes = ::testing::internal::GetCapturedStderr();
        if (!notesWanted) {
            EXPECT_EQ(notes, "");
            continue;
        }
        EXPECT_EQ(notes.rfind("kcsdrv: RawOpen: ", 0), 0u) << notes;
        EXPECT_NE(notes.find("0xCA3 reads 0xFF"), std::string::npos) << notes;
    }
    // The simulated pair answers again once it is back in place.
    usePorts(&kcs.ports.Ports());
    // The failed opens must not keep a later one from succeeding.
    handle = library.open();
    EXPECT_NE(handle, 0);
}

#endif
