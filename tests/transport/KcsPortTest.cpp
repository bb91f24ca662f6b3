// The KCS write and read phases against a model of the BMC's side of the
// interface: the bytes that cross, the capacity cut, and the bounded waits
// and aborts when the interface hangs or leaves the expected state.
#include <ostream>
#include <gtest/gtest.h>

#include <vector>

#include "KcsPort.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Ways in which the model can misbehave: the input buffer looks full in every status, the state
// turns to error right after the write start, or the output buffer never reports a byte.
enum TFault { faultNone, faultInputStuck, faultErrorAfterStart, faultOutputNeverFull };

// The BMC side: takes the request byte by byte, then hands out the answer.
class TKcsModel {
public:
    TKcsModel(TBytes answer, TFault fault) : answer(answer), fault(fault) {}

    // The buffer flags are added to the state on each call, so a stuck input shows from the very
    // first status read.
    uint8_t Status()
    {
        uint8_t status = state;
        if (outputFull) status |= KCS_STATUS_OBF;
        if (fault == faultInputStuck) status |= KCS_STATUS_IBF;
        return status;
    }

    // Reading empties the output buffer, which is how the host clears a stale byte or makes room
    // for the next one.
    uint8_t Data()
    {
        outputFull = false;
        return output;
    }

    // Counts every control code, aborts included, so commandsWritten at 0 proves that the host
    // sent no command at all.
    void Command(uint8_t value)
    {
        ++commandsWritten;
        if (value == KCS_CONTROL_ABORT) {
            ++aborts;
            state = KCS_STATE_IDLE;
            return;
        }
        if (value == KCS_CONTROL_WRITE_START) {
            received.clear();
            state = fault == faultErrorAfterStart ? KCS_STATE_ERROR : KCS_STATE_WRITE;
            Put(0x00); // a stale byte the host must clear
        }
        // The end code comes before the last byte, not after it: for the request 0x20 0x13 the
        // host sends start, 0x20, end, 0x13.
        if (value == KCS_CONTROL_WRITE_END) lastByteNext = true;
    }

    void Write(uint8_t value)
    {
        if (state == KCS_STATE_WRITE) {
            // The host has to clear the output buffer before each request byte; the test expects
            // this count to stay 0.
            if (outputFull) ++writesOverFullOutput;
            received.push_back(value);
            if (lastByteNext) {
                lastByteNext = false;
                // The last request byte turns the interface around and makes the first answer byte
                // ready without a read code.
                state = KCS_STATE_READ;
                next = 0;
                PutNextAnswerByte();
            }
            return;
        }
        if (state == KCS_STATE_READ && value == KCS_CONTROL_READ) PutNextAnswerByte();
    }

    TBytes received;
    int aborts = 0;
    int commandsWritten = 0;
    int writesOverFullOutput = 0;

private:
    void Put(uint8_t value)
    {
        output = value;
        // With faultOutputNeverFull the byte is stored but never announced, so a host that waits
        // for the flag runs into its limit.
        outputFull = fault != faultOutputNeverFull;
    }

    // For an answer of three bytes, the last request byte brings the first one, two read codes
    // bring the others, and the third read code brings the idle state with the dummy byte.
    void PutNextAnswerByte()
    {
        if (next < answer.size()) {
            Put(answer[next++]);
            return;
        }
        state = KCS_STATE_IDLE;
        Put(0xEE); // the dummy byte that ends the read phase
    }

    TBytes answer;
    TFault fault;
    uint8_t state = KCS_STATE_IDLE;
    uint8_t output = 0;
    bool outputFull = false;
    bool lastByteNext = false;
    size_t next = 0;
};

// What the port callbacks below get as their context: the model and a simulated clock.
struct TPortContext {
    TKcsModel* model;
    long long nowMs;
};

uint8_t ReadStatus(void* context)
{
    return static_cast<TPortContext*>(context)->model->Status();
}
uint8_t ReadData(void* context)
{
    return static_cast<TPortContext*>(context)->model->Data();
}
void WriteCommand(void* context, uint8_t value)
{
    static_cast<TPortContext*>(context)->model->Command(value);
}
void WriteData(void* context, uint8_t value)
{
    static_cast<TPortContext*>(context)->model->Write(value);
}
long long NowMs(void* context)
{
    return static_cast<TPortContext*>(context)->nowMs;
}
// The one place where the clock moves, by 1 ms a call, so timeouts run without real waiting and a
// loop that never pauses would never time out.
void Pause(void* context)
{
    static_cast<TPortContext*>(context)->nowMs += 1;
}

struct TKcsCase {
    const char* name;
    TBytes request;
    TBytes answer;
    TFault fault;
    unsigned capacity;
    int expected;
    // The bytes expected in the response buffer; compared only for KcsOk and KcsShortAnswer.
    TBytes kept;
    int aborts;
};

// Failure messages name the row.
inline void PrintTo(const TKcsCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TKcsCase KcsCases[] = {
    {"GetFirmwareVersion",
     {0x20, 0x13, 0x00},
     {0x24, 0x13, 0x00, 3, 7, 0x12, 0x34},
     faultNone,
     64,
     KcsOk,
     {0x24, 0x13, 0x00, 3, 7, 0x12, 0x34},
     0},
    {"RequestWithoutData", {0x20, 0x21}, {0x24, 0x21, 0x81}, faultNone, 64, KcsOk, {0x24, 0x21, 0x81}, 0},
    {"AnswerCutToCapacity",
     {0x20, 0x13, 0x01},
     {0x24, 0x13, 0x00, 1, 2, 3, 4, 5, 6, 7, 8},
     faultNone,
     5,
     KcsOk,
     {0x24, 0x13, 0x00, 1, 2},
     0},
    {"AnswerWithoutCompletionCode", {0x20, 0x13}, {0x24, 0x13}, faultNone, 64, KcsShortAnswer, {0x24, 0x13}, 0},
    {"InputNeverTaken", {0x20, 0x13, 0x00}, {0x24, 0x13, 0x00}, faultInputStuck, 64, KcsTimeout, {}, 0},
    {"ErrorStateAfterWriteStart",
     {0x20, 0x13, 0x00},
     {0x24, 0x13, 0x00},
     faultErrorAfterStart,
     64,
     KcsProtocolError,
     {},
     1},
    {"OutputNeverFull", {0x20, 0x13, 0x00}, {0x24, 0x13, 0x00}, faultOutputNeverFull, 64, KcsTimeout, {}, 1},
    {"TooShortRequest", {0x20}, {}, faultNone, 64, KcsBadRequest, {}, 0},
};

} // namespace

class KcsPort : public ::testing::TestWithParam<TKcsCase> {};

TEST_P(KcsPort, WritesTheRequestAndReadsTheAnswer)
{
    const TKcsCase& row = GetParam();
    TKcsModel model(row.answer, row.fault);
    TPortContext context = {&model, 0};
    const TKcsPorts ports = {ReadStatus, ReadData, WriteCommand, WriteData, NowMs, Pause, &context, 50, 0};
    uint8_t response[64] = {};
    unsigned length = 999;

    EXPECT_EQ(KcsTransact(&ports, row.request.data(), static_cast<unsigned>(row.request.size()), response, row.capacity,
                          &length),
              row.expected);
    // In the other rows the request may have crossed only in part or not at all, so neither side's
    // bytes are compared.
    if (row.expected == KcsOk || row.expected == KcsShortAnswer) {
        EXPECT_EQ(model.received, row.request);
        // In AnswerCutToCapacity the model offers 11 bytes for a capacity of 5, so length has to
        // be 5 and the first five bytes are kept.
        EXPECT_EQ(TBytes(response, response + length), row.kept);
    }
    EXPECT_EQ(model.aborts, row.aborts);
    EXPECT_EQ(model.writesOverFullOutput, 0);
    // Every wait is bounded: a hung interface costs a few limits, never more.
    EXPECT_LE(context.nowMs, 4 * 50);
    // A request that is too short has to be refused before the interface is touched.
    if (row.expected == KcsBadRequest) {
        EXPECT_EQ(model.commandsWritten, 0);
    }
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Transfers, KcsPort, ::testing::ValuesIn(KcsCases),
                         [](const ::testing::TestParamInfo<TKcsCase>& info) { return info.param.name; });
