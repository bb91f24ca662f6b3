// No header of its own: three operations of commands/TFirmwareCommands.h.
// Set Remote Firmware Update Config:
// the frame of the command, one parameter at a time, and the remote
// configuration sequence (URI pieces, then the server connection
// parameters), which stops at the first failure.

#include <cstring>
#include <string>

#include "commands/CommandFrame.h"
#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "settings/Validation.h"

namespace {

const uint16_t UriPieceLength = 160;
const uint8_t SelectorUriPiece = 1;
const uint8_t ParameterHeaderLength = sizeof(TRemoteParameterHeader);
const uint8_t UriPieceHeaderLength = sizeof(TUriPieceHeader);

// The command after its heading: the send, the OK line and the outcome; a
// transport that is not there also gets a line of its own.
[[nodiscard]] TResult SendRemoteConfigRequest(const TCommandChannel& channel, TIpmiRequest* request)
{
    const TResult result = SendCommandRow(channel, SetRemoteConfigRow, request, ccSuccess);
    if (result == rcSetRemoteConfigFailed) {
        gMessenger->Print(levelDetail, "   Set Remote Firmware Update Config Command Failed!\n\n");
    }
    return result;
}

TRemoteParameterHeader ParameterHeader(uint8_t commandVersion, uint8_t taskId, uint8_t selector)
{
    return TRemoteParameterHeader{{commandVersion, taskId}, selector, 0x00};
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

// The dump of a URI piece shows the password's bytes as asterisks, the
// request carries them as they are.
void MarkPasswordBytes(TIpmiRequest* request, const char* uri, uint32_t uriLength, uint16_t offset, uint16_t length)
{
    size_t start = 0;
    size_t passwordLength = 0;
    if (!FindUriPassword(std::string(uri, uriLength), &start, &passwordLength)) return;
    const size_t first = start > offset ? start : offset;
    const size_t end =
        start + passwordLength < size_t(offset) + length ? start + passwordLength : size_t(offset) + length;
    if (first >= end) return;
    request->secretStart = static_cast<uint16_t>(UriPieceHeaderLength + first - offset);
    request->secretLength = static_cast<uint16_t>(end - first);
}

[[nodiscard]] TResult SendUriPieces(TFirmwareCommands& commands, uint8_t commandVersion, uint8_t taskId,
                                    const char* uri, uint32_t uriLength)
{
    const uint32_t pieceCount = (uriLength + UriPieceLength - 1) / UriPieceLength;
    for (uint32_t piece = 0; piece < pieceCount; ++piece) {
        const bool last = piece + 1 == pieceCount;
        const uint16_t offset = static_cast<uint16_t>(piece * UriPieceLength);
        const uint16_t length = static_cast<uint16_t>(last ? uriLength - offset : UriPieceLength);
        TIpmiRequest request;
        commands.PrepareRequest(&request);
        TUriPieceHeader header = {
            ParameterHeader(commandVersion, taskId, SelectorUriPiece), static_cast<uint8_t>(last ? 1 : 0), {}, {}};
        PutBigEndian16(header.offset, offset);
        PutBigEndian16(header.length, length);
        PutRequestLayout(&request, &header, sizeof header);
        memcpy(request.requestData + UriPieceHeaderLength, uri + offset, length);
        request.requestLength = static_cast<uint16_t>(length + UriPieceHeaderLength);
        MarkPasswordBytes(&request, uri, uriLength, offset, length);
        const TResult result = commands.SendSetRemoteConfig(&request);
        if (result != rcSuccess) return result;
    }
    return rcSuccess;
}

} // namespace

[[nodiscard]] TResult TFirmwareCommands::SendSetRemoteConfig(TIpmiRequest* request)
{
    if (!gMessenger) return rcInternalError;
    PrintCommandHeading(channel, SetRemoteConfigRow);
    return SendRemoteConfigRequest(channel, request);
}

[[nodiscard]] TResult TFirmwareCommands::SetRemoteParameter(uint8_t commandVersion, uint8_t taskId, uint8_t selector,
                                                            uint8_t dataLength, const uint8_t* data)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\nSet Remote Firmware Update Config Command (%s)\n", CommandInterfaceName(channel));
    // A request carries at most 255 bytes; a parameter that does not fit is refused unsent.
    if ((dataLength > 0 && !data) || dataLength + ParameterHeaderLength > 255) {
        return rcSetRemoteConfigFailed;
    }
    TIpmiRequest request;
    PrepareRequest(&request);
    const TRemoteParameterHeader header = ParameterHeader(commandVersion, taskId, selector);
    PutRequestLayout(&request, &header, sizeof header);
    if (dataLength > 0) memcpy(request.requestData + ParameterHeaderLength, data, dataLength);
    request.requestLength = static_cast<uint16_t>(dataLength + ParameterHeaderLength);
    return SendRemoteConfigRequest(channel, &request);
}

[[nodiscard]] TResult TFirmwareCommands::SendRemoteConfiguration(uint8_t commandVersion, uint8_t taskId)
{
    if (!gMessenger || !gConfiguration) return rcInternalError;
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
    TResult result = SendUriPieces(*this, commandVersion, taskId, remoteUri.Uri, uriLength);
    if (result != rcSuccess) return result;
    for (const TServerParameter& parameter : ServerParameters) {
        const uint8_t value = ServerParameterValue(parameter.selector);
        gMessenger->Print(levelDetail, parameter.line, value);
        TIpmiRequest request;
        PrepareRequest(&request);
        const TServerParameterRequest layout = {ParameterHeader(commandVersion, taskId, parameter.selector), value};
        PutRequestLayout(&request, &layout, sizeof layout);
        result = SendSetRemoteConfig(&request);
        if (result != rcSuccess) return result;
    }
    return result;
}
