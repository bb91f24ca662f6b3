// TFirmwareCommands: the BMC's firmware-update commands as one object over
// the command channel it is built on (network function 0x08, and the graceful
// reset on 0x2E). Each operation builds its request, awaits its completion
// code and maps failures to its own result code.
#pragma once
#include <cstdint>

#include "base/ImageSource.h"
#include "base/InterruptCheck.h"
#include "base/CompletionCodes.h"
#include "base/ResultCodes.h"
#include "base/ScratchpadSize.h"
#include "commands/CommandLayouts.h"
#include "commands/TCommandChannel.h"
#include "transport/AnswerHistory.h"
#include "transport/TIpmiRequest.h"

// Every command goes through the one channel (transport, retry count, slave
// address, interface) the object was built over, and through no other.
class TFirmwareCommands {
public:
    // channel must outlive the object; the frame keeps both side by side.
    explicit TFirmwareCommands(const TCommandChannel& channel) : channel(channel) {}
    TFirmwareCommands(const TFirmwareCommands&) = delete;
    TFirmwareCommands& operator=(const TFirmwareCommands&) = delete;

    // The one way to the transport: rcSuccess, rcRetryLimitFlag, rcInternalError
    // or rcFailed.
    [[nodiscard]] TResult SendCommand(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, TIpmiRequest* request);

    // Marks the start of a step's requests in the transport's answer history.
    void StartAnswerHistory() const;
    // The attempts and answers since the mark; empty without a transport.
    const TAnswerHistory& AnswerHistory() const;

    // After a command failed: TRequestFate::mayHaveExecuted when its last
    // attempt got no answer but may have reached the BMC. A command that changes
    // the BMC is then not sent again and ends with its retry-limit result at
    // once: what the BMC did must be asked (the update status), not assumed.
    // notDelivered: it cannot have been executed; unknown: the library cannot
    // say (or the last attempt was answered).
    TRequestFate LastRequestFate() const;

    // Clears a record for one command: the channel's retries, 200 ms pause,
    // response capacity 256.
    void PrepareRequest(TIpmiRequest* request) const;

    // newForm: 4 bytes of sizeKB + 1024; else 1 byte of sizeMB + 1.
    [[nodiscard]] TResult SendPhaseOne(const TScratchpadSize& size, bool newForm, uint8_t awaitedCompletionCode);
    [[nodiscard]] TResult SendPhaseTwo();
    // Sends the image file in pieces of requestDataLength - 5 bytes, asking
    // interrupted before each piece.
    [[nodiscard]] TResult SendPhaseTwoData(const char* imageFileName, uint16_t requestDataLength,
                                           const TInterruptCheck& interrupted = AnyInterrupt);
    // The same from the validated image, one pass from its first byte; whether
    // the bytes sent were the bytes validated the caller asks the image after.
    [[nodiscard]] TResult SendPhaseTwoData(TImageSource& image, uint16_t requestDataLength,
                                           const TInterruptCheck& interrupted = AnyInterrupt);
    [[nodiscard]] TResult SendPhaseThree();
    // progress receives response byte 0.
    [[nodiscard]] TResult SendGetUpdateStatus(uint8_t statusKind, uint8_t awaitedCompletionCode, uint8_t* progress);
    // answer receives 4 bytes for selector 0, 8 for any other selector.
    [[nodiscard]] TResult SendGetFirmwareVersion(uint8_t selector, uint8_t* answer);
    [[nodiscard]] TResult SendGetBoardType(uint32_t* boardType);
    [[nodiscard]] TResult SendSetImageStatus(uint8_t firstByte, uint8_t secondByte);
    [[nodiscard]] TResult SendGracefulReset(uint8_t option);
    [[nodiscard]] TResult SendCancelUpdate();
    // imageSource 0 remote, 1 local; sizeForm 0 (4 bytes) or 1 (7 bytes).
    [[nodiscard]] TResult SendInitRemoteUpdate(uint8_t commandVersion, uint8_t imageSource, uint8_t sizeForm,
                                               const TScratchpadSize& size, uint8_t* taskId);
    [[nodiscard]] TResult SendRetrieveImage(uint8_t commandVersion, uint8_t taskId);
    // pieceNumber is LastPieceNumber for the last piece.
    [[nodiscard]] TResult SendRetrieveImageData(uint8_t commandVersion, uint8_t taskId, uint32_t pieceNumber,
                                                uint8_t dataLength, const uint8_t* data);
    [[nodiscard]] TResult SendUpdateFirmware(uint8_t commandVersion, uint8_t taskId);
    [[nodiscard]] TResult SendGetUpdateTimeout(uint8_t selector, uint8_t* status, uint16_t* value);
    [[nodiscard]] TResult SendSetUpdateTimeout(uint16_t seconds);

    // Set Remote Firmware Update Config (commands/RemoteConfiguration.cpp).
    // Sends a record whose request the caller has filled.
    [[nodiscard]] TResult SendSetRemoteConfig(TIpmiRequest* request);
    [[nodiscard]] TResult SetRemoteParameter(uint8_t commandVersion, uint8_t taskId, uint8_t selector,
                                             uint8_t dataLength, const uint8_t* data);
    // The URI in pieces of UriPieceLength bytes, then the server connection
    // parameters: rcSuccess, or the result of the first command that failed.
    [[nodiscard]] TResult SendRemoteConfiguration(uint8_t commandVersion, uint8_t taskId);

private:
    const TCommandChannel& channel;
};
