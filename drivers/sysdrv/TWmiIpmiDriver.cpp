// Entry point logic of the WMI library: open once, refuse unknown handles,
// one method call per request.
#include "TWmiIpmiDriver.h"

int32_t TWmiIpmiDriver::Open()
{
    if (open || !channel.Connect()) return 0;
    open = true;
    return OpenHandle;
}

int32_t TWmiIpmiDriver::Close(int32_t handle)
{
    if (!open || handle != OpenHandle) return WmiStatusNotOpen;
    channel.Disconnect();
    open = false;
    return 0;
}

int32_t TWmiIpmiDriver::Request(int32_t handle, uint8_t responderAddress, uint8_t netFnLun, uint8_t command,
                                const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                uint8_t* responseData, uint16_t* responseLength)
{
    if (!open || handle != OpenHandle) return WmiStatusNotOpen;
    if (requestLength > 0 && requestData == nullptr) {
        failedFate = wmiCallNotMade;
        return WmiStatusBadArguments;
    }
    const TWmiIpmiRequest request =
        BuildWmiIpmiRequest(responderAddress, netFnLun, command, requestData, requestLength);
    TWmiIpmiAnswer answer;
    if (!channel.Invoke(request, answer)) {
        failedFate = channel.FailedCallFate();
        return WmiStatusInvokeFailed;
    }
    const int32_t status = ReadWmiIpmiAnswer(answer, completionCode, responseData, responseLength);
    // The method ran: whatever it gave back, the driver had the request.
    if (status == WmiStatusNoCompletionCode) failedFate = wmiCallMayHaveReached;
    if (status == WmiStatusBadArguments) failedFate = wmiCallNotMade;
    return status;
}

int32_t TWmiIpmiDriver::RequestFate(int32_t handle) const
{
    if (!open || handle != OpenHandle) return wmiCallFateUnknown;
    return failedFate;
}
