// Set Remote Firmware Update Config: the frame of the command, one parameter
// at a time, and the remote configuration sequence (URI pieces, then the
// server connection parameters), which stops at the first failure.
#include "commands/RemoteConfiguration.h"

#include <cstring>
#include <string>

#include "commands/CommandFrame.h"
#include "commands/FirmwareCommands.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"

namespace {

const uint8_t CommandSetRemoteConfig = 0x18;
const uint8_t SelectorUriPiece = 1;
const uint8_t ParameterHeaderLength = 4;
const uint8_t UriPieceHeaderLength = 9;

// Steps 3 on of the command, after its heading.
TResult SendRemoteConfigRequest(TIpmiRequest* request)
{
    const TResult sent = ExchangeRequest(NetFnFirmware, CommandSetRemoteConfig, request, 0x00);
    if (sent == rcSuccess) {
        gMessenger->Print(levelDetail, "   Set Remote Firmware Update Config Command OK\n\n");
        return rcSuccess;
    }
    if (sent == rcRetryLimitFlag) return MapCompletionCode(SetRemoteConfigMap, request->completionCode);
    if (sent == rcFailed) {
        gMessenger->Print(levelDetail, "   Set Remote Firmware Update Config Command Failed!\n\n");
        return rcSetRemoteConfigFailed;
    }
    return sent;
}

void FillParameterHeader(TIpmiRequest* request, uint8_t commandVersion, uint8_t taskId,
                         uint8_t selector)
{
    PrepareRequest(request);
    request->requestData[0] = commandVersion;
    request->requestData[1] = taskId;
    request->requestData[2] = selector;
    request->requestData[3] = 0x00;
}

// The URI as the detail lines show it: a password in the authority masked.
std::string PrintableUri(const char* uri)
{
    return MaskUriPassword(uri ? uri : "");
}

struct TServerParameter {
    uint8_t selector;
    const char* line;
};

const TServerParameter ServerParameters[4] = {
    {3, "\nSet Retry Count (%d)\n"},
    {4, "\nSet Retry Interval (%d)\n"},
    {5, "\nSet Initial Connection Delay Time (%d)\n"},
    {6, "\nSet Continuous Transfer (%d)\n"},
};

uint8_t ServerParameterValue(uint8_t selector)
{
    switch (selector) {
    case 3: return gConfiguration->ServerConnectionRetryCount();
    case 4: return gConfiguration->ServerConnectionRetryInterval();
    case 5: return gConfiguration->InitialConnectionDelayTime();
    default: return gConfiguration->ServerContinuousTransfer() ? 1 : 0;
    }
}

TResult SendUriPieces(uint8_t commandVersion, uint8_t taskId, const char* uri, uint32_t uriLength)
{
    const uint32_t pieceCount = (uriLength + UriPieceLength - 1) / UriPieceLength;
    for (uint32_t piece = 0; piece < pieceCount; ++piece) {
        const bool last = piece + 1 == pieceCount;
        const uint16_t offset = static_cast<uint16_t>(piece * UriPieceLength);
        const uint16_t length = static_cast<uint16_t>(last ? uriLength - offset : UriPieceLength);
        TIpmiRequest request;
        FillParameterHeader(&request, commandVersion, taskId, SelectorUriPiece);
        request.requestData[4] = last ? 1 : 0;
        PutBigEndian16(request.requestData + 5, offset);
        PutBigEndian16(request.requestData + 7, length);
        memcpy(request.requestData + UriPieceHeaderLength, uri + offset, length);
        request.requestLength = static_cast<uint16_t>(length + UriPieceHeaderLength);
        const TResult result = SendSetRemoteConfig(&request);
        if (result != rcSuccess) return result;
    }
    return rcSuccess;
}

} // namespace

TResult SendSetRemoteConfig(TIpmiRequest* request)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "Set Remote Firmware Update Config Command (%s)\n",
                      CommandInterfaceName());
    return SendRemoteConfigRequest(request);
}

TResult SetRemoteParameter(uint8_t commandVersion, uint8_t taskId, uint8_t selector,
                           uint8_t dataLength, const uint8_t* data)
{
    if (!gMessenger || !HasRequestRetrySource()) return rcInternalError;
    gMessenger->Print(levelDetail, "\nSet Remote Firmware Update Config Command (%s)\n",
                      CommandInterfaceName());
    // A request carries at most 255 bytes; a parameter that does not fit is refused unsent.
    if ((dataLength > 0 && !data) || dataLength + ParameterHeaderLength > 255) {
        return rcSetRemoteConfigFailed;
    }
    TIpmiRequest request;
    FillParameterHeader(&request, commandVersion, taskId, selector);
    if (dataLength > 0) memcpy(request.requestData + ParameterHeaderLength, data, dataLength);
    request.requestLength = static_cast<uint16_t>(dataLength + ParameterHeaderLength);
    return SendRemoteConfigRequest(&request);
}

TResult SendRemoteConfiguration(uint8_t commandVersion, uint8_t taskId)
{
    if (!gMessenger || !gConfiguration || !HasRequestRetrySource()) return rcInternalError;
    const TRemoteUri& remoteUri = gConfiguration->RemoteUri();
    const uint32_t uriLength = remoteUri.UriLength <= 0 ? 0
                               : remoteUri.UriLength > int32_t(TConfiguration::MaxUriLength)
                                   ? uint32_t(TConfiguration::MaxUriLength)
                                   : uint32_t(remoteUri.UriLength);
    gMessenger->Print(levelDetail, "\nSet URL (%s)\n", PrintableUri(remoteUri.Uri).c_str());
    gMessenger->Print(levelDetail, "\nURL Length (%u)\n", uriLength);
    const uint32_t pieceCount = (uriLength + UriPieceLength - 1) / UriPieceLength;
    const uint32_t lastLength = pieceCount == 0 ? 0 : uriLength - UriPieceLength * (pieceCount - 1);
    gMessenger->Print(levelDetail, "\nNumber of times the command to be sent (%u)\n", pieceCount);
    gMessenger->Print(levelDetail, "\nURL data length in last command (%u)\n", lastLength);
    TResult result = SendUriPieces(commandVersion, taskId, remoteUri.Uri, uriLength);
    if (result != rcSuccess) return result;
    for (const TServerParameter& parameter : ServerParameters) {
        const uint8_t value = ServerParameterValue(parameter.selector);
        gMessenger->Print(levelDetail, parameter.line, value);
        TIpmiRequest request;
        FillParameterHeader(&request, commandVersion, taskId, parameter.selector);
        request.requestData[4] = value;
        request.requestLength = 5;
        result = SendSetRemoteConfig(&request);
        if (result != rcSuccess) return result;
    }
    return result;
}
