// No header of its own: the send path of commands/CommandFrame.h and commands/FirmwareCommands.h.
// The road of every command to the transport: the record preparation with
// its retry count, SendCommand and the shared outcome mapping.
#include "commands/CommandFrame.h"
#include "commands/FirmwareCommands.h"
#include "commands/TCommandChannel.h"

#include <cstring>

#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "transport/InterfaceTable.h"
#include "transport/TMessagingInterfaces.h"

namespace {

// The channel the frame handed over; absent before and after a run.
const TCommandChannel* handedOver = nullptr;

const uint16_t RetryWaitMs = 200;

const TCommandChannel& Channel()
{
    static const TCommandChannel none;
    return handedOver ? *handedOver : none;
}

} // namespace

void UseCommandChannel(const TCommandChannel* channel)
{
    handedOver = channel;
}

bool HasCommandChannel()
{
    return handedOver != nullptr;
}

void PrepareRequest(TIpmiRequest* request)
{
    *request = TIpmiRequest();
    request->requestRetries = Channel().RetryCount();
    request->retryWaitMs = RetryWaitMs;
    request->responseLength = TIpmiRequest::Capacity;
}

[[nodiscard]] TResult SendCommand(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, TIpmiRequest* request)
{
    if (!gMessenger || !gConfiguration || !handedOver) return rcInternalError;
    TMessagingInterfaces* transport = handedOver->Transport();
    if (transport) return transport->SendRequest(netFnLun, command, request, slaveAddress);
    if (IsKcsFamily(handedOver->InterfaceKind())) {
        gMessenger->Print(levelDetail, "   KCS driver is not available\n");
    } else {
        gMessenger->Print(levelDetail, "   %s interface is not available\n", handedOver->InterfaceName());
    }
    return rcFailed;
}

void StartAnswerHistory()
{
    if (Channel().Transport()) Channel().Transport()->Answers().Start();
}

const TAnswerHistory& AnswerHistory()
{
    static const TAnswerHistory noTransport;
    return Channel().Transport() ? Channel().Transport()->Answers() : noTransport;
}

TRequestFate LastRequestFate()
{
    return Channel().Transport() ? Channel().Transport()->LastRequestFate() : TRequestFate::unknown;
}

const char* CommandInterfaceName()
{
    return InterfaceDisplayName(Channel().InterfaceKind());
}

[[nodiscard]] TResult ExchangeRequest(uint8_t netFnLun, uint8_t command, TIpmiRequest* request,
                                      uint8_t awaitedCompletionCode)
{
    request->awaitedCompletionCode = awaitedCompletionCode;
    return SendCommand(Channel().SlaveAddress(), netFnLun, command, request);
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

void PrintCommandHeading(const TCommandRow& row)
{
    gMessenger->Print(levelDetail, row.heading, CommandInterfaceName());
}

[[nodiscard]] TResult SendCommandRow(const TCommandRow& row, TIpmiRequest* request, uint8_t awaitedCompletionCode)
{
    request->changesBmc = row.effect == effectChangesBmc;
    const TResult sent = ExchangeRequest(row.netFnLun, row.command, request, awaitedCompletionCode);
    if (sent == rcSuccess) {
        if (row.okLine) gMessenger->Print(levelDetail, "%s", row.okLine);
        return rcSuccess;
    }
    if (row.failureForm == failureAlways && sent != rcRetryLimitFlag) return row.failureCode;
    return CommandOutcome(sent, *row.map, *request, row.failureCode);
}

[[nodiscard]] TResult RunCommand(const TCommandRow& row, TIpmiRequest* request, uint8_t awaitedCompletionCode)
{
    PrintCommandHeading(row);
    return SendCommandRow(row, request, awaitedCompletionCode);
}
