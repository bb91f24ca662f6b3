// The firmware-update commands except the image transfer of Phase 2: each
// prints its heading, builds its request, sends it and maps the outcome.
#include "commands/FirmwareCommands.h"

#include <cstring>

#include "commands/CommandFrame.h"
#include "commands/OemEnterprise.h"
#include "output/TMessenger.h"

namespace {

const uint8_t CommandPhaseOne = 0x10;
const uint8_t CommandPhaseTwo = 0x11;
const uint8_t CommandGetUpdateStatus = 0x12;
const uint8_t CommandGetFirmwareVersion = 0x13;
const uint8_t CommandCancelUpdate = 0x15;
const uint8_t CommandSetImageStatus = 0x16;
const uint8_t CommandInitRemoteUpdate = 0x17;
const uint8_t CommandRetrieveImage = 0x19;
const uint8_t CommandUpdateFirmware = 0x20;
const uint8_t CommandPhaseThree = 0x21;
const uint8_t CommandGetUpdateTimeout = 0x22;
const uint8_t CommandSetUpdateTimeout = 0x23;
const uint8_t CommandGracefulReset = 0xCC;

const uint8_t BoardTypeSelector = 0x02;
const uint8_t CompletionInvalidDataField = 0xCC;
const uint8_t RetrieveDataHeaderLength = 7;

// The objects every command needs before it builds a record.
bool CommandObjectsExist()
{
    return gMessenger && HasRequestRetrySource();
}

} // namespace

TResult SendPhaseOne(const TScratchpadSize& size, bool newForm, uint8_t awaitedCompletionCode)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    PrepareRequest(&request);
    if (newForm) {
        gMessenger->Print(levelDetail, "\nFirmware Update Phase 1 Command (%s)\n", CommandInterfaceName());
        PutBigEndian32(request.requestData, size.sizeKB + 1024);
        request.requestLength = 4;
    } else {
        gMessenger->Print(levelDetail, "\nLegacy Firmware Update Phase 1 Command (%s)\n",
                          CommandInterfaceName());
        request.requestData[0] = static_cast<uint8_t>(size.sizeMB + 1);
        request.requestLength = 1;
    }
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandPhaseOne, &request, awaitedCompletionCode);
    return CommandOutcome(sent, PhaseOneMap, request, rcPhaseOneFailed);
}

TResult SendPhaseTwo()
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nFirmware Update Phase 2 Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandPhaseTwo, &request, 0x00);
    return CommandOutcome(sent, PhaseTwoMap, request, rcPhaseTwoFailed);
}

TResult SendPhaseThree()
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nFirmware Update Phase 3 Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandPhaseThree, &request, 0x00);
    return CommandOutcome(sent, PhaseThreeMap, request, rcPhaseThreeFailed);
}

TResult SendGetUpdateStatus(uint8_t statusKind, uint8_t awaitedCompletionCode, uint8_t* progress)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nGet Firmware Update Status Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = statusKind;
    request.requestLength = 1;
    const TResult sent =
        ExchangeRequest(NetFnFirmware, CommandGetUpdateStatus, &request, awaitedCompletionCode);
    if (sent == rcSuccess) {
        if (progress) *progress = request.responseData[request.responseOffset];
        return rcSuccess;
    }
    if (sent == rcRetryLimitFlag) return MapCompletionCode(GetUpdateStatusMap, request.completionCode);
    return rcGetUpdateStatusFailed;
}

TResult SendGetFirmwareVersion(uint8_t selector, uint8_t* answer)
{
    if (!CommandObjectsExist() || !answer) return rcInternalError;
    gMessenger->Print(levelDetail, "\nGet Firmware Version Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = selector;
    request.requestLength = 1;
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandGetFirmwareVersion, &request, 0x00);
    if (sent == rcRetryLimitFlag) return MapCompletionCode(GetFirmwareVersionMap, request.completionCode);
    if (sent != rcSuccess) return rcGetVersionFailed;
    const uint16_t needed = selector == 0 ? 4 : 8;
    if (request.responseLength < needed) {
        gMessenger->Print(levelDetail, "   Response data length is less than %d\n", needed);
        return rcGetVersionFailed;
    }
    memcpy(answer, request.responseData + request.responseOffset, needed);
    return rcSuccess;
}

TResult SendGetBoardType(uint32_t* boardType)
{
    if (!CommandObjectsExist() || !boardType) return rcInternalError;
    gMessenger->Print(levelDetail, "\nGet Firmware Version Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = BoardTypeSelector;
    request.requestLength = 1;
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandGetFirmwareVersion, &request, 0x00);
    if (sent == rcSuccess) {
        if (request.responseLength < 4) {
            gMessenger->Print(levelDetail, "   Response data length is less than %d\n", 4);
            return rcGetVersionFailed;
        }
        *boardType = GetLittleEndian32(request.responseData + request.responseOffset);
        return rcSuccess;
    }
    if (request.completionCode == CompletionInvalidDataField) {
        gMessenger->Print(levelDetail, "\n   Warning! Get firmware board type not supported.\n");
        return rcBoardTypeNotSupported;
    }
    gMessenger->Print(levelDetail, "\n   Warning! Get firmware board type failed.\n");
    return sent;
}

TResult SendSetImageStatus(uint8_t firstByte, uint8_t secondByte)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nSet Firmware Image Status Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = firstByte;
    request.requestData[1] = secondByte;
    request.requestLength = 2;
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandSetImageStatus, &request, 0x00);
    return CommandOutcome(sent, SetImageStatusMap, request, rcSetImageStatusFailed);
}

TResult SendGracefulReset(uint8_t option)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nZarn Graceful Reset Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    // The enterprise number goes least significant byte first.
    request.requestData[0] = static_cast<uint8_t>(OemEnterpriseNumber);
    request.requestData[1] = static_cast<uint8_t>(OemEnterpriseNumber >> 8);
    request.requestData[2] = static_cast<uint8_t>(OemEnterpriseNumber >> 16);
    request.requestData[3] = 0x06;
    request.requestData[4] = 0x43;
    request.requestData[5] = option;
    request.requestLength = 6;
    const TResult sent = ExchangeRequest(NetFnOemGroup, CommandGracefulReset, &request, 0x00);
    if (sent == rcSuccess) {
        gMessenger->Print(levelDetail, "   Zarn Graceful Reset Command OK\n");
        return rcSuccess;
    }
    const TResult result = sent == rcRetryLimitFlag ? MapCompletionCode(GracefulResetMap, request.completionCode)
                                                    : rcResetFailed;
    // Normal level: a failed reset must show without debug output.
    gMessenger->Print(levelNormal, "   Zarn Graceful Reset Command Failed\n");
    return result;
}

TResult SendCancelUpdate()
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nCancel Firmware Update Command\n");
    TIpmiRequest request;
    PrepareRequest(&request);
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandCancelUpdate, &request, 0x00);
    if (sent == rcSuccess) gMessenger->Print(levelDetail, "   Cancel Firmware Update Command OK\n");
    return CommandOutcome(sent, CancelUpdateMap, request, rcCancelFailed);
}

TResult SendInitRemoteUpdate(uint8_t commandVersion, uint8_t imageSource, uint8_t sizeForm,
                             const TScratchpadSize& size, uint8_t* taskId)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nInit Remote Firmware Update Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = commandVersion;
    request.requestData[1] = imageSource;
    request.requestData[2] = sizeForm;
    const bool localImage = imageSource == 1;
    if (sizeForm == 0) {
        request.requestData[3] = localImage ? static_cast<uint8_t>(size.sizeMB + 1) : 0;
        request.requestLength = 4;
    } else {
        PutBigEndian32(request.requestData + 3, localImage ? size.sizeKB + 1024 : 0);
        request.requestLength = 7;
    }
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandInitRemoteUpdate, &request, 0x00);
    if (sent == rcSuccess) {
        const uint8_t task = request.responseData[request.responseOffset];
        if (taskId) *taskId = task;
        gMessenger->Print(levelDetail, "   Init Remote Firmware Update Command OK\n");
        gMessenger->Print(levelDetail, "   Task ID = %d\n", task);
        return rcSuccess;
    }
    return CommandOutcome(sent, InitRemoteUpdateMap, request, rcInitRemoteFailed);
}

namespace {

// Retrieve Firmware Image with a request of the caller's making.
TResult SendRetrieveRequest(TIpmiRequest* request)
{
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandRetrieveImage, request, 0x00);
    if (sent == rcSuccess) gMessenger->Print(levelDetail, "   Retrieve Firmware Image Command OK\n");
    return CommandOutcome(sent, RetrieveImageMap, *request, rcRetrieveImageFailed);
}

} // namespace

TResult SendRetrieveImage(uint8_t commandVersion, uint8_t taskId)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nRetrieve Firmware Image Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = commandVersion;
    request.requestData[1] = taskId;
    request.requestLength = 2;
    return SendRetrieveRequest(&request);
}

TResult SendRetrieveImageData(uint8_t commandVersion, uint8_t taskId, uint32_t pieceNumber,
                              uint8_t dataLength, const uint8_t* data)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nRetrieve Firmware Image Command (%s)\n", CommandInterfaceName());
    // A request carries at most 255 bytes; a piece that does not fit is refused unsent.
    if ((dataLength > 0 && !data) || dataLength + RetrieveDataHeaderLength > 255) {
        return rcRetrieveImageFailed;
    }
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = commandVersion;
    request.requestData[1] = taskId;
    PutBigEndian32(request.requestData + 2, pieceNumber);
    request.requestData[6] = dataLength;
    if (dataLength > 0) memcpy(request.requestData + RetrieveDataHeaderLength, data, dataLength);
    request.requestLength = static_cast<uint16_t>(dataLength + RetrieveDataHeaderLength);
    return SendRetrieveRequest(&request);
}

TResult SendUpdateFirmware(uint8_t commandVersion, uint8_t taskId)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nUpdate Firmware Command (%s)\n", CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = commandVersion;
    request.requestData[1] = taskId;
    request.requestLength = 2;
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandUpdateFirmware, &request, 0x00);
    if (sent == rcSuccess) gMessenger->Print(levelDetail, "   Update Firmware Command OK\n");
    return CommandOutcome(sent, UpdateFirmwareMap, request, rcUpdateStandbyFailed);
}

namespace {

void PrintTimerLines(uint8_t selector, uint8_t status, uint16_t value)
{
    if (selector == 0) {
        gMessenger->Print(levelDetail, "   Time-out setting value is retrieved: %u seconds.\n", value);
        return;
    }
    if (selector != 1) return;
    gMessenger->Print(levelDetail, "   Timer status is %u.\n", status);
    switch (status) {
    case 0:
        gMessenger->Print(levelDetail, "   Time-out setting value is retrieved: %u seconds.\n", value);
        break;
    case 1:
        gMessenger->Print(levelDetail, "   Time-out left value is retrieved: %u seconds.\n", value);
        break;
    case 2:
        gMessenger->Print(levelDetail, "   Timer has timed-out.\n");
        break;
    case 3:
        gMessenger->Print(levelDetail, "   Timer has timed-out, but image flashing is still in progress.\n");
        break;
    default:
        gMessenger->Print(levelDetail, "   Unknown timer status.\n");
        break;
    }
}

} // namespace

TResult SendGetUpdateTimeout(uint8_t selector, uint8_t* status, uint16_t* value)
{
    if (!CommandObjectsExist() || !status || !value) return rcInternalError;
    gMessenger->Print(levelDetail, "\nGet Firmware Update Timeout Value Command (%s)\n",
                      CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = 0x00;
    request.requestData[1] = selector;
    request.requestLength = 2;
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandGetUpdateTimeout, &request, 0x00);
    if (sent == rcSuccess) {
        const uint8_t* answer = request.responseData + request.responseOffset;
        *status = answer[0];
        *value = GetBigEndian16(answer + 1);
        PrintTimerLines(selector, *status, *value);
        return rcSuccess;
    }
    if (sent == rcRetryLimitFlag) return MapCompletionCode(GetUpdateTimeoutMap, request.completionCode);
    return rcTimeoutValueFailed50;
}

TResult SendSetUpdateTimeout(uint16_t seconds)
{
    if (!CommandObjectsExist()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nSet Firmware Update Timeout Value Command (%s)\n",
                      CommandInterfaceName());
    TIpmiRequest request;
    PrepareRequest(&request);
    request.requestData[0] = 0x00;
    PutBigEndian16(request.requestData + 1, seconds);
    request.requestLength = 3;
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandSetUpdateTimeout, &request, 0x00);
    if (sent == rcSuccess) {
        gMessenger->Print(levelDetail, "   Set Firmware Update Time-out Value Command OK\n");
        return rcSuccess;
    }
    if (sent == rcRetryLimitFlag) return MapCompletionCode(SetUpdateTimeoutMap, request.completionCode);
    return rcTimeoutValueFailed51;
}
