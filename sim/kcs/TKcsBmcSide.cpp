// The BMC's side of the KCS interface: what each register access does, and
// what the BMC does with an input once it takes it.
#include "TKcsBmcSide.h"

#include "KcsRegisterBits.h"

TKcsBmcSide::TKcsBmcSide(TKcsResponder& responder) : responder(responder) {}

void TKcsBmcSide::Inject(const TKcsFault& fault)
{
    faults.push_back({fault, 0, 0});
}

void TKcsBmcSide::SetLatency(unsigned inputPolls, unsigned outputPolls)
{
    inputLatency = inputPolls;
    outputLatency = outputPolls;
}

uint8_t TKcsBmcSide::ReadStatus()
{
    ++counts.statusReads;
    Poll();
    uint8_t status = StateBits();
    if (outputFull) status |= kcs::Obf;
    if (inputFull) status |= kcs::Ibf;
    if (inputIsCommand) status |= kcs::CommandData;
    return status;
}

uint8_t TKcsBmcSide::ReadData()
{
    ++counts.dataReads;
    if (!outputFull) ++counts.readsWhileOutputEmpty;
    outputFull = false;
    return output;
}

void TKcsBmcSide::WriteCommand(uint8_t value)
{
    ++counts.commandWrites;
    Latch(value, true);
}

void TKcsBmcSide::WriteData(uint8_t value)
{
    ++counts.dataWrites;
    Latch(value, false);
}

// A host write fills the input buffer (IBF) until the BMC takes it.
void TKcsBmcSide::Latch(uint8_t value, bool isCommand)
{
    if (inputFull) ++counts.writesWhileInputFull;
    inputFull = true;
    inputIsCommand = isCommand;
    input = value;
    inputWait = inputLatency;
}

// One turn of the BMC's firmware: nothing while it is down; on its way
// back the interface starts from idle; else it takes a waiting input and
// shows a waiting output once their latency has passed. An answer already
// made is handed out to its end first (a reset takes effect after it).
void TKcsBmcSide::Poll()
{
    const bool finishing = (phase == TPhase::read && answered) || (phase == TPhase::idle && outputPending);
    if (!finishing && !responder.Running()) {
        down = true;
        return;
    }
    if (down) ResetInterface();
    if (inputFull) {
        if (inputWait > 0) {
            --inputWait;
        } else if (!stuck) {
            TakeInput();
        } else if (stuckLeft > 0 && --stuckLeft == 0) {
            stuck = false;
        }
    }
    if (outputPending && !outputWithheld) {
        if (outputWait > 0) {
            --outputWait;
        } else {
            outputPending = false;
            outputFull = true;
        }
    }
}

void TKcsBmcSide::ResetInterface()
{
    ++counts.interfaceResets;
    down = false;
    phase = TPhase::idle;
    statusCode = 0;
    inputFull = outputFull = outputPending = outputWithheld = stuck = false;
}

void TKcsBmcSide::TakeInput()
{
    if (!inputIsCommand && (phase == TPhase::write || phase == TPhase::read) && StrikesAtInput(inputIndex)) return;
    inputFull = false;
    if (inputIsCommand) {
        TakeCommand(input);
    } else {
        TakeData(input);
    }
}

// A stuck input buffer: the byte stays unread for a while, or for good.
bool TKcsBmcSide::StrikesAtInput(unsigned index)
{
    const TKcsFault* fault = Strikes(TKcsFaultKind::inputStuck, index);
    if (!fault) return false;
    stuck = true;
    stuckLeft = fault->holdReads;
    return true;
}

void TKcsBmcSide::TakeCommand(uint8_t code)
{
    if (code == kcs::WriteStart) {
        ++counts.transfers;
        phase = TPhase::write;
        statusCode = kcs::NoError;
        request.clear();
        lastByteNext = false;
        inputIndex = outputIndex = 0;
        outputPending = outputWithheld = false;
        return;
    }
    if (code == kcs::GetStatusAbort) {
        ++counts.errorExits;
        if (statusCode == kcs::NoError && (phase == TPhase::write || phase == TPhase::read))
            statusCode = kcs::AbortedByCommand;
        phase = TPhase::statusWrite;
        outputPending = outputWithheld = false;
        return;
    }
    if (code == kcs::WriteEnd && phase == TPhase::write) {
        lastByteNext = true;
        return;
    }
    EnterError(kcs::IllegalControlCode);
}

void TKcsBmcSide::TakeData(uint8_t byte)
{
    switch (phase) {
    case TPhase::write: TakeRequestByte(byte); return;
    case TPhase::read: TakeReadCode(byte); return;
    case TPhase::statusWrite:
        phase = TPhase::statusRead;
        Put(statusCode);
        return;
    case TPhase::statusRead:
        if (byte != kcs::Read) return EnterError(kcs::IllegalControlCode);
        phase = TPhase::idle;
        statusCode = kcs::NoError;
        Put(kcs::DummyByte);
        return;
    case TPhase::idle: EnterError(kcs::IllegalControlCode); return;
    case TPhase::error: return; // only GET_STATUS/ABORT leaves it
    }
}

void TKcsBmcSide::TakeRequestByte(uint8_t byte)
{
    const unsigned index = inputIndex++;
    if (const TKcsFault* fault = Strikes(TKcsFaultKind::errorState, index)) return EnterError(fault->statusCode);
    if (const TKcsFault* fault = Strikes(TKcsFaultKind::bmcAbort, index)) {
        phase = TPhase::idle;
        statusCode = fault->statusCode;
        return;
    }
    request.push_back(byte);
    if (request.size() > kcs::MaximumRequestBytes) return EnterError(kcs::LengthError);
    if (!lastByteNext) return;
    requests.push_back(request);
    phase = TPhase::read;
    response.clear();
    answered = request.size() >= 2 && responder.Respond(request, response);
    nextResponseByte = 0;
    PutNextResponseByte();
}

void TKcsBmcSide::TakeReadCode(uint8_t byte)
{
    const unsigned index = inputIndex++;
    if (const TKcsFault* fault = Strikes(TKcsFaultKind::errorState, index)) return EnterError(fault->statusCode);
    if (const TKcsFault* fault = Strikes(TKcsFaultKind::bmcAbort, index)) {
        phase = TPhase::idle;
        statusCode = fault->statusCode;
        return;
    }
    if (byte != kcs::Read) return EnterError(kcs::IllegalControlCode);
    PutNextResponseByte();
}

// A BMC without an answer never shows one: the host's wait for OBF runs out.
void TKcsBmcSide::PutNextResponseByte()
{
    if (!answered) return Put(0, true);
    if (nextResponseByte < response.size()) {
        const bool withheld = Strikes(TKcsFaultKind::outputNeverSet, outputIndex) != nullptr;
        ++outputIndex;
        Put(response[nextResponseByte++], withheld);
        return;
    }
    phase = TPhase::idle;
    Put(kcs::DummyByte);
}

void TKcsBmcSide::Put(uint8_t byte, bool withheld)
{
    output = byte;
    outputFull = false;
    outputPending = true;
    outputWithheld = withheld;
    outputWait = outputLatency;
    if (outputWait == 0 && !withheld) {
        outputPending = false;
        outputFull = true;
    }
}

void TKcsBmcSide::EnterError(uint8_t code)
{
    phase = TPhase::error;
    statusCode = code;
}

// The fault of this kind armed for this byte, once per transfer, counted.
const TKcsFault* TKcsBmcSide::Strikes(TKcsFaultKind kind, unsigned index)
{
    for (TArmedFault& armed : faults) {
        const TKcsFault& fault = armed.fault;
        if (fault.kind != kind || fault.atByte != index) continue;
        if (fault.transfers != 0 && armed.struck >= fault.transfers) continue;
        if (armed.lastTransfer == counts.transfers) continue;
        ++armed.struck;
        armed.lastTransfer = counts.transfers;
        return &fault;
    }
    return nullptr;
}

uint8_t TKcsBmcSide::StateBits() const
{
    switch (phase) {
    case TPhase::idle: return kcs::StateIdle;
    case TPhase::write:
    case TPhase::statusWrite: return kcs::StateWrite;
    case TPhase::read:
    case TPhase::statusRead: return kcs::StateRead;
    case TPhase::error: return kcs::StateError;
    }
    return kcs::StateError;
}
