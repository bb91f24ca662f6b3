// Request and response dumps at the detail level. The data bytes are built
// into one line and printed as a "%s" argument, and nothing is built when the
// detail level reaches neither the console nor a log.
#include "transport/RequestDump.h"

#include <cstdio>
#include <string>

#include "output/TMessenger.h"

namespace {

// What the dump shows in place of a secret byte: '*'.
const uint8_t SecretByte = 0x2A;

uint16_t ClampedLength(uint16_t length)
{
    return length < TIpmiRequest::Capacity ? length : TIpmiRequest::Capacity;
}

// " 0x%02X" (or the lower-case form) for each byte.
std::string FormatDataBytes(const uint8_t* data, uint16_t length, const char* byteFormat)
{
    std::string text;
    text.reserve(static_cast<size_t>(length) * 5);
    char piece[8];
    for (uint16_t index = 0; index < length; ++index) {
        snprintf(piece, sizeof piece, byteFormat, data[index]);
        text += piece;
    }
    return text;
}

} // namespace

void DumpRequest(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, const TIpmiRequest* request)
{
    if (!gMessenger || !gMessenger->IsShown(levelDetail)) return;
    gMessenger->Print(levelDetail, "   Request Info:\n");
    gMessenger->Print(levelDetail, "   slave addr = 0x%02X  netfcn+lun = 0x%02X  command = 0x%02X\n", slaveAddress,
                      netFnLun, command);
    if (!request) {
        gMessenger->Print(levelDetail, "   Request data is not available\n");
        return;
    }
    gMessenger->Print(levelDetail, "   request data length = %d, data =", request->requestLength);
    const uint16_t length = ClampedLength(request->requestLength);
    uint8_t shown[TIpmiRequest::Capacity];
    for (uint16_t index = 0; index < length; ++index) {
        const bool secret = index >= request->secretStart && index - request->secretStart < request->secretLength;
        shown[index] = secret ? SecretByte : request->requestData[index];
    }
    const std::string bytes = FormatDataBytes(shown, length, " 0x%02X");
    gMessenger->Print(levelDetail, "%s\n", bytes.c_str());
}

void DumpResponse(const TIpmiRequest* request)
{
    if (!gMessenger || !gMessenger->IsShown(levelDetail)) return;
    if (!request) {
        gMessenger->Print(levelDetail, "   Response data is not available\n");
        return;
    }
    gMessenger->Print(levelDetail, "   Response Info:\n");
    gMessenger->Print(levelDetail, "   Completion Code = 0x%02x  Response Length = 0x%02x\n", request->completionCode,
                      request->responseLength);
    gMessenger->Print(levelDetail, "   Response Data:");
    const std::string bytes = FormatDataBytes(request->responseData, ClampedLength(request->responseLength), " 0x%02x");
    gMessenger->Print(levelDetail, "%s\n", bytes.c_str());
}
