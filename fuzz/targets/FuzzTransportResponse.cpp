// Fuzz target: the response side of the transport and of every command.
// A transport answers each attempt as the input says: a transport failure,
// or any completion code with any claimed response length (up to 65535, far
// beyond the 256-byte buffer) and response bytes. The commands, the device
// search and the time-out exchange run over it; their output fields carry
// guard bytes that must stay untouched, and every result must be a result.
#include <cstring>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "frame/CommandChannelSetup.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

namespace {

const uint8_t Guard = 0xA5;

// Holds the input by reference, so the command arguments read in RunOneCommand and the answers
// made here come from one stream, in the order the run consumes them.
class TFuzzedTransport : public TMessagingInterfaces {
public:
    explicit TFuzzedTransport(TFuzzInput& input) : TMessagingInterfaces(0), input(input) {}
    TResult ExecuteRequest(uint8_t, uint8_t, uint8_t, TIpmiRequest* request) override
    {
        FuzzRequire(request->requestLength <= 255, "a request carries at most 255 bytes");
        // The answer below overwrites responseLength, so a retry with the same request has to set
        // it back to Capacity before it gets here again.
        FuzzRequire(request->responseLength == TIpmiRequest::Capacity, "every attempt offers the whole buffer");
        const uint8_t kind = input.Byte();
        // A transport failure: the result is 1 to 256, never 0, and the request keeps its
        // completion code, length and data as they were.
        if (kind == 0xFF) return 1 + input.Byte();
        request->completionCode = input.Byte();
        const uint16_t claimed = input.Word();
        const size_t written = claimed < TIpmiRequest::Capacity ? claimed : TIpmiRequest::Capacity;
        for (size_t index = 0; index < written; ++index) request->responseData[index] = input.Byte();
        // An odd kind reports the claimed length even when fewer bytes were written; an even kind
        // reports what was written. With a claim of 1000 and the 256-byte buffer, 256 bytes are
        // filled and the length says 1000 or 256. With a claim of 5, both say 5.
        request->responseLength = kind & 1 ? claimed : static_cast<uint16_t>(written);
        return 0;
    }

private:
    TFuzzInput& input;
};

void RequireResult(TResult result)
{
    // The low byte is the base code, 0 to 65, and only bits 8 and 9 may be set above it. So 0x10B
    // passes as code 11 with one flag, while 66 and 0x400 both stop the run.
    FuzzRequire((result & 0xFFu) <= 65 && (result & ~0x3FFu) == 0, "a result is a base code and its flags");
}

// An output field with guard bytes on both sides.
template <size_t Size>
struct TGuarded {
    // All three members are byte arrays, so no padding separates them: a write one byte past the
    // field lands in after[0], and one just ahead of it in before[7].
    uint8_t before[8];
    uint8_t field[Size];
    uint8_t after[8];
    TGuarded()
    {
        memset(before, Guard, sizeof before);
        memset(field, 0, sizeof field);
        memset(after, Guard, sizeof after);
    }
    void Check() const
    {
        for (size_t index = 0; index < 8; ++index) {
            FuzzRequire(before[index] == Guard && after[index] == Guard, "no write past an output field");
        }
    }
};

void RunOneCommand(TFirmwareCommands& commands, uint8_t which, TFuzzInput& input)
{
    // Values 0 to 10 have their own case and 11 falls to the default, so a byte of 35 sends the
    // time-out setting.
    switch (which % 12) {
    case 0: {
        TGuarded<8> answer;
        RequireResult(commands.SendGetFirmwareVersion(input.Byte() & 1, answer.field));
        answer.Check();
        break;
    }
    case 1: {
        TGuarded<4> board;
        RequireResult(commands.SendGetBoardType(reinterpret_cast<uint32_t*>(board.field)));
        board.Check();
        break;
    }
    case 2: {
        TGuarded<1> progress;
        RequireResult(commands.SendGetUpdateStatus(input.Byte() % 3, input.Byte(), progress.field));
        progress.Check();
        break;
    }
    case 3: {
        TGuarded<1> task;
        RequireResult(commands.SendInitRemoteUpdate(input.Byte() & 1, input.Byte() & 1, input.Byte() & 1,
                                                    TScratchpadSize(), task.field));
        task.Check();
        break;
    }
    case 4: {
        uint8_t status = 0;
        uint16_t value = 0;
        RequireResult(commands.SendGetUpdateTimeout(input.Byte(), &status, &value));
        break;
    }
    case 5: RequireResult(commands.SendCancelUpdate()); break;
    case 6: RequireResult(commands.SendGracefulReset(0)); break;
    case 7: RequireResult(commands.SendPhaseOne(TScratchpadSize(), input.Byte() & 1, 0x00)); break;
    case 8: RequireResult(commands.SendRemoteConfiguration(input.Byte() & 1, input.Byte())); break;
    case 9: RequireResult(gTargetDevices->SearchDevices()); break;
    // No result is checked for this call; the checks in ExecuteRequest still cover the attempts it
    // makes.
    case 10: gFirmwareUpdater->ExchangeTimeoutValue(); break;
    default: RequireResult(commands.SendSetUpdateTimeout(input.Word())); break;
    }
}

} // namespace

int FuzzTransportResponse(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    // Declared after input and so destroyed before it, which keeps the reader alive for the
    // transport while the process objects are taken down.
    TFuzzObjects objects;
    const uint8_t setup = input.Byte();
    gMessenger->SetMode(setup & 1 ? modeDebug : modeNormal);
    // The top two bits give 0 to 3 and bit 0 picks the mode: a setup byte of 0x81 means debug mode
    // and a retry value of 2.
    gFirmwareUpdater->Timings().IPMICommandRetry = setup >> 6;
    FuzzRequire(gConfiguration->SetRemoteUri("ftp://bob:pw@10.0.0.1/images/fw.bin") == rcSuccess, "a plain URI");
    gTransport = new TFuzzedTransport(input);
    ConnectCommandChannel(OpenBmcSlaveAddress);
    TFirmwareCommands commands(ProcessCommandChannel());
    // The limit of 16 bounds one run. Empty input is noticed only between commands, so a command
    // already started runs to its end.
    for (int command = 0; command < 16 && !input.Empty(); ++command) RunOneCommand(commands, input.Byte(), input);
    return 0;
}
