// Building the WMI method's in-parameters from an entry point's arguments
// and reading its out-parameters back into the entry point's outputs.
#include "WmiIpmiMessages.h"

#include <algorithm>
#include <cstring>

namespace {

// WBEM_E_TIMED_OUT and the Win32 time-outs as HRESULTs: the call was under
// way when the wait ended.
const uint32_t TimeOutResults[] = {0x80043001u, 0x80070079u, 0x800705B4u};

} // namespace

TWmiCallFate FateOfFailedCall(uint32_t result)
{
    for (const uint32_t timeOut : TimeOutResults)
        if (result == timeOut) return wmiCallMayHaveReached;
    return wmiCallFateUnknown;
}

TWmiIpmiRequest BuildWmiIpmiRequest(uint8_t responderAddress, uint8_t netFnLun, uint8_t command,
                                    const uint8_t* requestData, uint8_t requestLength)
{
    TWmiIpmiRequest request;
    request.networkFunction = static_cast<uint8_t>(netFnLun >> 2);
    request.lun = static_cast<uint8_t>(netFnLun & 0x03);
    request.command = command;
    request.responderAddress = responderAddress;
    if (requestData != nullptr) request.requestData.assign(requestData, requestData + requestLength);
    return request;
}

int32_t ReadWmiIpmiAnswer(const TWmiIpmiAnswer& answer, uint8_t* completionCode, uint8_t* responseData,
                          uint16_t* responseLength)
{
    if (completionCode == nullptr || responseData == nullptr || responseLength == nullptr) return WmiStatusBadArguments;
    if (!answer.hasCompletionCode) return WmiStatusNoCompletionCode;
    size_t size = answer.responseData.size();
    if (answer.hasResponseDataSize) size = std::min<size_t>(size, answer.responseDataSize);
    // The first byte is the completion code again; the data follows it.
    const size_t dataBytes = size > 0 ? size - 1 : 0;
    const size_t count = std::min<size_t>(dataBytes, *responseLength);
    if (count > 0) std::memcpy(responseData, answer.responseData.data() + 1, count);
    *responseLength = static_cast<uint16_t>(count);
    *completionCode = answer.completionCode;
    return 0;
}
