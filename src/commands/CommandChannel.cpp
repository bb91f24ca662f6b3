// No header of its own: the send path of commands/CommandFrame.h and commands/TFirmwareCommands.h.
// The road of every command to the transport through the channel it is
// given: the record preparation with its retry count, the send and the
// shared outcome mapping.
#include "commands/CommandFrame.h"
#include "commands/TFirmwareCommands.h"
#include "commands/TCommandChannel.h"

#include <cstring>

#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "transport/InterfaceTable.h"
#include "transport/TMessagingInterfaces.h"

namespace {

const uint16_t RetryWaitMs = 200;

} // namespace

void PrepareChannelRequest(const TCommandChannel& channel, TIpmiRequest* request)
{
    *request = TIpmiRequest();
    request->requestRetries = channel.RetryCount();
    request->retryWaitMs = RetryWaitMs;
    request->responseLength = TIpmiRequest::Capacity;
}

[[nodiscard]] TResult SendOverChannel(const TCommandChannel& channel, uint8_t slaveAddress, uint8_t netFnLun,
                                      uint8_t command, TIpmiRequest* request)
{
    if (!gMessenger || !gConfiguration) return rcInternalError;
    TMessagingInterfaces* transport = channel.Transport();
    if (transport) return transport->SendRequest(netFnLun, command, request, slaveAddress);
    if (IsKcsFamily(channel.InterfaceKind())) {
        gMessenger->Print(levelDetail, "   KCS driver is not available\n");
    } else {
        gMessenger->Print(levelDetail, "   %s interface is not available\n", channel.InterfaceName());
    }
    return rcFailed;
}

void TFirmwareCommands::PrepareRequest(TIpmiRequest* request) const
{
    PrepareChannelRequest(channel, request);
}

[[nodiscard]] TResult TFirmwareCommands::SendCommand(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                                     TIpmiRequest* request)
{
    return SendOverChannel(channel, slaveAddress, netFnLun, command, request);
}

void TFirmwareCommands::StartAnswerHistory() const
{
    if (channel.Transport()) channel.Transport()->Answers().Start();
}

const TAnswerHistory& TFirmwareCommands::AnswerHistory() const
{
    static const TAnswerHistory noTransport;
    return channel.Transport() ? channel.Transport()->Answers() : noTransport;
}

TRequestFate TFirmwareCommands::LastRequestFate() const
{
    return channel.Transport() ? channel.Transport()->LastRequestFate() : TRequestFate::unknown;
}

const char* CommandInterfaceName(const TCommandChannel& channel)
{
    return InterfaceDisplayName(channel.InterfaceKind());
}

[[nodiscard]] TResult ExchangeRequest(const TCommandChannel& channel, uint8_t netFnLun, uint8_t command,
                                      TIpmiRequest* request, uint8_t awaitedCompletionCode)
{
    request->awaitedCompletionCode = awaitedCompletionCode;
    return SendOverChannel(channel, channel.SlaveAddress(), netFnLun, command, request);
}

[[nodiscard]] TResult CommandOutcome(TResult sent, const TCompletionCodeMap& map, const TIpmiRequest& request,
                                     TResult failureCode)
{
    if (sent == rcRetryLimitFlag) return MapCompletionCode(map, request.completionCode);
    if (sent == rcFailed) return failureCode;
    return sent;
}

void PutRequestLayout(TIpmiRequest* request, const void* layout, size_t size)
{
    memcpy(request->requestData, layout, size);
    request->requestLength = static_cast<uint16_t>(size);
}

void GetResponseLayout(const TIpmiRequest& request, void* layout, size_t size)
{
    memcpy(layout, request.responseData + request.responseOffset, size);
}

void PrintCommandHeading(const TCommandChannel& channel, const TCommandRow& row)
{
    gMessenger->Print(levelDetail, row.heading, CommandInterfaceName(channel));
}

[[nodiscard]] TResult SendCommandRow(const TCommandChannel& channel, const TCommandRow& row, TIpmiRequest* request,
                                     uint8_t awaitedCompletionCode)
{
    request->changesBmc = row.effect == effectChangesBmc;
    const TResult sent = ExchangeRequest(channel, row.netFnLun, row.command, request, awaitedCompletionCode);
    if (sent == rcSuccess) {
        if (row.okLine) gMessenger->Print(levelDetail, "%s", row.okLine);
        return rcSuccess;
    }
    if (row.failureForm == failureAlways && sent != rcRetryLimitFlag) return row.failureCode;
    return CommandOutcome(sent, *row.map, *request, row.failureCode);
}

[[nodiscard]] TResult RunCommand(const TCommandChannel& channel, const TCommandRow& row, TIpmiRequest* request,
                                 uint8_t awaitedCompletionCode)
{
    PrintCommandHeading(channel, row);
    return SendCommandRow(channel, row, request, awaitedCompletionCode);
}
