// The BMC's side of a KCS interface: the data and status/command registers
// with IBF and OBF, the write, read, idle and error states, GET_STATUS/ABORT
// with its status code, and injected faults. The host reaches it through
// the four register accesses; the BMC's work happens when the host polls
// the status register, after a settable number of polls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TKcsFault.h"
#include "TKcsResponder.h"

struct TKcsRegisterCounts {
    uint64_t statusReads = 0;
    uint64_t dataReads = 0;
    uint64_t commandWrites = 0;
    uint64_t dataWrites = 0;
    // Host faults: a write over an input the BMC has not taken yet, a read
    // of an output that was not there.
    uint64_t writesWhileInputFull = 0;
    uint64_t readsWhileOutputEmpty = 0;
    uint64_t transfers = 0;       // WRITE_START codes taken
    uint64_t errorExits = 0;      // GET_STATUS/ABORT codes taken
    uint64_t interfaceResets = 0; // the BMC came back from a reset
    uint64_t Operations() const { return statusReads + dataReads + commandWrites + dataWrites; }
};

class TKcsBmcSide {
public:
    explicit TKcsBmcSide(TKcsResponder& responder);

    uint8_t ReadStatus();
    uint8_t ReadData();
    void WriteCommand(uint8_t value);
    void WriteData(uint8_t value);

    void Inject(const TKcsFault& fault);
    // Status polls before the BMC takes an input, and before an output shows.
    void SetLatency(unsigned inputPolls, unsigned outputPolls);
    const TKcsRegisterCounts& Counts() const { return counts; }
    // Every complete request message the BMC took, in order.
    const std::vector<TKcsBytes>& Requests() const { return requests; }

private:
    enum class TPhase { idle, write, read, statusWrite, statusRead, error };
    struct TArmedFault {
        TKcsFault fault;
        unsigned struck = 0;
        uint64_t lastTransfer = 0;
    };

    void Latch(uint8_t value, bool isCommand);
    void Poll();
    void TakeInput();
    void TakeCommand(uint8_t code);
    void TakeData(uint8_t byte);
    void TakeRequestByte(uint8_t byte);
    void TakeReadCode(uint8_t byte);
    bool StrikesAtInput(unsigned index);
    void Put(uint8_t byte, bool withheld = false);
    void PutNextResponseByte();
    void EnterError(uint8_t code);
    void ResetInterface();
    const TKcsFault* Strikes(TKcsFaultKind kind, unsigned index);
    uint8_t StateBits() const;

    TKcsResponder& responder;
    std::vector<TArmedFault> faults;
    TKcsRegisterCounts counts;
    std::vector<TKcsBytes> requests;
    unsigned inputLatency = 0;
    unsigned outputLatency = 0;

    TPhase phase = TPhase::idle;
    uint8_t statusCode = 0;
    bool down = false;

    bool inputFull = false;
    bool inputIsCommand = false;
    uint8_t input = 0;
    unsigned inputWait = 0;
    bool stuck = false;
    unsigned stuckLeft = 0; // 0 while stuck: for good

    bool outputFull = false;
    bool outputPending = false;
    bool outputWithheld = false;
    uint8_t output = 0;
    unsigned outputWait = 0;

    TKcsBytes request;
    TKcsBytes response;
    bool answered = false;
    bool lastByteNext = false;
    size_t nextResponseByte = 0;
    unsigned inputIndex = 0;
    unsigned outputIndex = 0;
};
