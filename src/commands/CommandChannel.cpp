// The road of every command to the transport: the record preparation with
// its retry count, SendCommand and the shared outcome mapping.
#include "commands/CommandFrame.h"
#include "commands/FirmwareCommands.h"

#include <cstring>

#include "output/TMessenger.h"
#include "settings/TConfiguration.h"
#include "transport/InterfaceTable.h"
#include "transport/TMessagingInterfaces.h"

namespace {

// The updater's copy of IPMICommandRetry; absent while no updater exists.
const uint16_t* requestRetrySource = nullptr;

const uint16_t RetryWaitMs = 200;

bool IsKcsFamily(uint32_t kind)
{
    return kind == interfaceKcsDefault || kind == interfaceKcsGeneric ||
           kind == interfaceKcsMaker || kind == interfaceKcsSystem;
}

} // namespace

void SetRequestRetrySource(const uint16_t* retryCount)
{
    requestRetrySource = retryCount;
}

bool HasRequestRetrySource()
{
    return requestRetrySource != nullptr;
}

void PrepareRequest(TIpmiRequest* request)
{
    *request = TIpmiRequest();
    request->requestRetries = requestRetrySource ? *requestRetrySource : 0;
    request->retryWaitMs = RetryWaitMs;
    request->responseLength = TIpmiRequest::Capacity;
}

TResult SendCommand(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, TIpmiRequest* request)
{
    if (!gMessenger || !gConfiguration) return rcInternalError;
    if (gTransport) return gTransport->SendRequest(netFnLun, command, request, slaveAddress);
    if (IsKcsFamily(gConfiguration->InterfaceKind())) {
        gMessenger->Print(levelDetail, "   KCS driver is not available\n");
    } else {
        gMessenger->Print(levelDetail, "   %s interface is not available\n",
                          gConfiguration->InterfaceName());
    }
    return rcFailed;
}

const char* CommandInterfaceName()
{
    return InterfaceDisplayName(gConfiguration ? gConfiguration->InterfaceKind() : interfaceKcsDefault);
}

TResult ExchangeRequest(uint8_t netFnLun, uint8_t command, TIpmiRequest* request,
                        uint8_t awaitedCompletionCode)
{
    if (gTransport) gTransport->SetAwaitedCompletionCode(awaitedCompletionCode);
    return SendCommand(BmcSlaveAddress(), netFnLun, command, request);
}

TResult CommandOutcome(TResult sent, const TCompletionCodeMap& map, const TIpmiRequest& request,
                       TResult failureCode)
{
    if (sent == rcRetryLimitFlag) return MapCompletionCode(map, request.completionCode);
    if (sent == rcFailed) return failureCode;
    return sent;
}
