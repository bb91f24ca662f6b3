// The read phase of the KCS state machine on the simulated register pair:
// each answer byte costs a status read, a data read and the READ code
// written back, because the status that shows the input taken already
// shows whether the next byte is there. A BMC that is slow to put its byte
// out must still be waited for.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "KcsFixtures.h"
#include "KcsPort.h"

namespace {

const TKcsBytes Request = {0x18, 0x01, 0x10, 0x20};

struct TReadCase {
    const char* name;
    unsigned outputPolls; // status polls before the BMC shows a byte
    uint64_t operationsPerByte;
};

const TReadCase ReadCases[] = {
    {"ImmediateBmc", 0, 3},
    {"BmcSlowToPutItsByteOut", 2, 5},
};

// Register operations of one transaction whose answer carries dataLength
// pattern bytes after the completion code.
uint64_t OperationsFor(const TReadCase& row, size_t dataLength)
{
    TPatternResponder responder;
    responder.responseLength = dataLength;
    TSimulatedKcs kcs(responder);
    kcs.bmc.SetLatency(0, row.outputPolls);
    uint8_t response[300] = {};
    unsigned length = 0;
    EXPECT_EQ(KcsTransact(&kcs.ports.Ports(), Request.data(), static_cast<unsigned>(Request.size()), response,
                          sizeof response, &length),
              KcsOk);
    EXPECT_EQ(length, dataLength + 3);
    TKcsBytes expected = {0x1C, 0x01, 0x00};
    const TKcsBytes data = Pattern(dataLength);
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(TKcsBytes(response, response + length), expected);
    EXPECT_EQ(kcs.bmc.Counts().readsWhileOutputEmpty, 0u);
    EXPECT_EQ(kcs.bmc.Counts().writesWhileInputFull, 0u);
    return kcs.bmc.Counts().Operations();
}

inline void PrintTo(const TReadCase& row, std::ostream* stream)
{
    *stream << row.name;
}

class KcsReadPhase : public ::testing::TestWithParam<TReadCase> {};

} // namespace

// Answers that differ by 200 bytes differ by exactly the read phase's cost
// of 200 bytes; the write phase is the same for both.
TEST_P(KcsReadPhase, CostsTheOperationsEachAnswerByteNeeds)
{
    const TReadCase& row = GetParam();
    const uint64_t shortAnswer = OperationsFor(row, 10);
    const uint64_t longAnswer = OperationsFor(row, 210);
    EXPECT_EQ(longAnswer - shortAnswer, 200 * row.operationsPerByte);
}

INSTANTIATE_TEST_SUITE_P(SimulatedRegisters, KcsReadPhase, ::testing::ValuesIn(ReadCases),
                         [](const ::testing::TestParamInfo<TReadCase>& info) { return info.param.name; });
