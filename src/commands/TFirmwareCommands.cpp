// The firmware-update commands except the image transfer of Phase 2 and the
// remote configuration: each fills its request layout, runs its row through
// the shared send path and reads its response layout.
#include "commands/TFirmwareCommands.h"

#include <cstring>

#include "commands/CommandFrame.h"
#include "commands/OemEnterprise.h"
#include "output/TMessenger.h"

namespace {

const uint8_t BoardTypeSelector = 0x02;

// The objects every command needs before it builds a record.
bool CommandObjectsExist()
{
    return gMessenger != nullptr;
}

// A record cleared for one command, carrying the request layout.
void FillRequest(const TCommandChannel& channel, TIpmiRequest* request, const void* layout, size_t size)
{
    PrepareChannelRequest(channel, request);
    PutRequestLayout(request, layout, size);
}

} // namespace

[[nodiscard]] TResult TFirmwareCommands::SendPhaseOne(const TScratchpadSize& size, bool newForm,
                                                      uint8_t awaitedCompletionCode)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    if (newForm) {
        TPhaseOneRequest layout = {};
        PutBigEndian32(layout.sizeKB, size.sizeKB + 1024);
        FillRequest(channel, &request, &layout, sizeof layout);
        return RunCommand(channel, PhaseOneRow, &request, awaitedCompletionCode);
    }
    const TLegacyPhaseOneRequest layout = {static_cast<uint8_t>(size.sizeMB + 1)};
    FillRequest(channel, &request, &layout, sizeof layout);
    return RunCommand(channel, LegacyPhaseOneRow, &request, awaitedCompletionCode);
}

[[nodiscard]] TResult TFirmwareCommands::SendPhaseTwo()
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    PrepareRequest(&request);
    return RunCommand(channel, PhaseTwoRow, &request, ccSuccess);
}

[[nodiscard]] TResult TFirmwareCommands::SendPhaseThree()
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    PrepareRequest(&request);
    return RunCommand(channel, PhaseThreeRow, &request, ccSuccess);
}

[[nodiscard]] TResult TFirmwareCommands::SendGetUpdateStatus(uint8_t statusKind, uint8_t awaitedCompletionCode,
                                                             uint8_t* progress)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    const TGetUpdateStatusRequest layout = {statusKind};
    FillRequest(channel, &request, &layout, sizeof layout);
    const TResult result = RunCommand(channel, GetUpdateStatusRow, &request, awaitedCompletionCode);
    if (result != rcSuccess) return result;
    TGetUpdateStatusResponse answer = {};
    GetResponseLayout(request, &answer, sizeof answer);
    if (progress) *progress = answer.progress;
    return rcSuccess;
}

[[nodiscard]] TResult TFirmwareCommands::SendGetFirmwareVersion(uint8_t selector, uint8_t* answer)
{
    if (!CommandObjectsExist() || !answer) return rcInternalError;
    TIpmiRequest request;
    const TGetFirmwareVersionRequest layout = {selector};
    FillRequest(channel, &request, &layout, sizeof layout);
    const TResult result = RunCommand(channel, GetFirmwareVersionRow, &request, ccSuccess);
    if (result != rcSuccess) return result;
    // Selector 0 answers the firmware version, any other two boot loader versions.
    const uint16_t needed = selector == 0 ? 4 : 8;
    if (request.responseLength < needed) {
        gMessenger->Print(levelDetail, "   Response data length is less than %d\n", needed);
        return rcGetVersionFailed;
    }
    GetResponseLayout(request, answer, needed);
    return rcSuccess;
}

[[nodiscard]] TResult TFirmwareCommands::SendGetBoardType(uint32_t* boardType)
{
    if (!CommandObjectsExist() || !boardType) return rcInternalError;
    PrintCommandHeading(channel, GetFirmwareVersionRow);
    TIpmiRequest request;
    const TGetFirmwareVersionRequest layout = {BoardTypeSelector};
    FillRequest(channel, &request, &layout, sizeof layout);
    // The board type keeps the send's own result: a BMC without the selector
    // is told apart by its completion code, whatever the send returned.
    const TResult sent =
        ExchangeRequest(channel, GetFirmwareVersionRow.netFnLun, GetFirmwareVersionRow.command, &request, ccSuccess);
    if (sent == rcSuccess) {
        TBoardTypeResponse answer = {};
        if (request.responseLength < sizeof answer) {
            gMessenger->Print(levelDetail, "   Response data length is less than %d\n", int(sizeof answer));
            return rcGetVersionFailed;
        }
        GetResponseLayout(request, &answer, sizeof answer);
        *boardType = GetLittleEndian32(answer.boardType);
        return rcSuccess;
    }
    if (request.completionCode == ccInvalidDataField) {
        gMessenger->Print(levelDetail, "\n   Warning! Get firmware board type not supported.\n");
        return rcBoardTypeNotSupported;
    }
    gMessenger->Print(levelDetail, "\n   Warning! Get firmware board type failed.\n");
    return sent;
}

[[nodiscard]] TResult TFirmwareCommands::SendSetImageStatus(uint8_t firstByte, uint8_t secondByte)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    const TSetImageStatusRequest layout = {firstByte, secondByte};
    FillRequest(channel, &request, &layout, sizeof layout);
    return RunCommand(channel, SetImageStatusRow, &request, ccSuccess);
}

[[nodiscard]] TResult TFirmwareCommands::SendGracefulReset(uint8_t option)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    uint8_t enterprise[4];
    PutLittleEndian32(enterprise, OemEnterpriseNumber);
    const TGracefulResetRequest layout = {
        {enterprise[0], enterprise[1], enterprise[2]}, GracefulResetGroup, GracefulResetKind, option};
    FillRequest(channel, &request, &layout, sizeof layout);
    const TResult result = RunCommand(channel, GracefulResetRow, &request, ccSuccess);
    // Normal level: a failed reset must show without debug output.
    if (result != rcSuccess) gMessenger->Print(levelNormal, "   Zarn Graceful Reset Command Failed\n");
    return result;
}

[[nodiscard]] TResult TFirmwareCommands::SendCancelUpdate()
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    PrepareRequest(&request);
    return RunCommand(channel, CancelUpdateRow, &request, ccSuccess);
}

[[nodiscard]] TResult TFirmwareCommands::SendInitRemoteUpdate(uint8_t commandVersion, uint8_t imageSource,
                                                              uint8_t sizeForm, const TScratchpadSize& size,
                                                              uint8_t* taskId)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    const TInitRemoteUpdateHeader header = {commandVersion, imageSource, sizeForm};
    // A remote image asks for no space: the BMC fetches it into its own.
    const bool localImage = imageSource == 1;
    if (sizeForm == 0) {
        const TInitRemoteUpdateShortRequest layout = {header,
                                                      localImage ? static_cast<uint8_t>(size.sizeMB + 1) : uint8_t(0)};
        FillRequest(channel, &request, &layout, sizeof layout);
    } else {
        TInitRemoteUpdateLongRequest layout = {header, {}};
        PutBigEndian32(layout.sizeKB, localImage ? size.sizeKB + 1024 : 0);
        FillRequest(channel, &request, &layout, sizeof layout);
    }
    const TResult result = RunCommand(channel, InitRemoteUpdateRow, &request, ccSuccess);
    if (result != rcSuccess) return result;
    TInitRemoteUpdateResponse answer = {};
    GetResponseLayout(request, &answer, sizeof answer);
    if (taskId) *taskId = answer.taskId;
    gMessenger->Print(levelDetail, "   Task ID = %d\n", answer.taskId);
    return rcSuccess;
}

[[nodiscard]] TResult TFirmwareCommands::SendRetrieveImage(uint8_t commandVersion, uint8_t taskId)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    const TTaskRequest layout = {commandVersion, taskId};
    FillRequest(channel, &request, &layout, sizeof layout);
    return RunCommand(channel, RetrieveImageRow, &request, ccSuccess);
}

[[nodiscard]] TResult TFirmwareCommands::SendRetrieveImageData(uint8_t commandVersion, uint8_t taskId,
                                                               uint32_t pieceNumber, uint8_t dataLength,
                                                               const uint8_t* data)
{
    if (!CommandObjectsExist()) return rcInternalError;
    PrintCommandHeading(channel, RetrieveImageRow);
    // A request carries at most 255 bytes; a piece that does not fit is refused unsent.
    if ((dataLength > 0 && !data) || dataLength + sizeof(TRetrieveDataHeader) > 255) {
        return rcRetrieveImageFailed;
    }
    TIpmiRequest request;
    TRetrieveDataHeader header = {{commandVersion, taskId}, {}, dataLength};
    PutBigEndian32(header.pieceNumber, pieceNumber);
    FillRequest(channel, &request, &header, sizeof header);
    if (dataLength > 0) memcpy(request.requestData + sizeof header, data, dataLength);
    request.requestLength = static_cast<uint16_t>(sizeof header + dataLength);
    return SendCommandRow(channel, RetrieveImageRow, &request, ccSuccess);
}

[[nodiscard]] TResult TFirmwareCommands::SendUpdateFirmware(uint8_t commandVersion, uint8_t taskId)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    const TTaskRequest layout = {commandVersion, taskId};
    FillRequest(channel, &request, &layout, sizeof layout);
    return RunCommand(channel, UpdateFirmwareRow, &request, ccSuccess);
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
    case 0: gMessenger->Print(levelDetail, "   Time-out setting value is retrieved: %u seconds.\n", value); break;
    case 1: gMessenger->Print(levelDetail, "   Time-out left value is retrieved: %u seconds.\n", value); break;
    case 2: gMessenger->Print(levelDetail, "   Timer has timed-out.\n"); break;
    case 3: gMessenger->Print(levelDetail, "   Timer has timed-out, but image flashing is still in progress.\n"); break;
    default: gMessenger->Print(levelDetail, "   Unknown timer status.\n"); break;
    }
}

} // namespace

[[nodiscard]] TResult TFirmwareCommands::SendGetUpdateTimeout(uint8_t selector, uint8_t* status, uint16_t* value)
{
    if (!CommandObjectsExist() || !status || !value) return rcInternalError;
    TIpmiRequest request;
    const TGetUpdateTimeoutRequest layout = {0x00, selector};
    FillRequest(channel, &request, &layout, sizeof layout);
    const TResult result = RunCommand(channel, GetUpdateTimeoutRow, &request, ccSuccess);
    if (result != rcSuccess) return result;
    TGetUpdateTimeoutResponse answer = {};
    GetResponseLayout(request, &answer, sizeof answer);
    *status = answer.timerStatus;
    *value = GetBigEndian16(answer.seconds);
    PrintTimerLines(selector, *status, *value);
    return rcSuccess;
}

[[nodiscard]] TResult TFirmwareCommands::SendSetUpdateTimeout(uint16_t seconds)
{
    if (!CommandObjectsExist()) return rcInternalError;
    TIpmiRequest request;
    TSetUpdateTimeoutRequest layout = {0x00, {}};
    PutBigEndian16(layout.seconds, seconds);
    FillRequest(channel, &request, &layout, sizeof layout);
    return RunCommand(channel, SetUpdateTimeoutRow, &request, ccSuccess);
}
