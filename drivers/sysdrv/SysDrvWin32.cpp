// sysdrv-win32.dll: the KCS entry points over the Windows IPMI driver,
// reached through its WMI interface. Direct requests go to the BMC at 0x20;
// IPMB requests name their responder.
#include "DriverNote.h"
#include "TComWmiIpmiChannel.h"
#include "contracts/TransportAbi.h"

namespace {

constexpr uint8_t BmcAddress = 0x20;

TWmiIpmiDriver& Driver()
{
    static TComWmiIpmiChannel channel;
    static TWmiIpmiDriver driver(channel);
    return driver;
}

} // namespace

extern "C" {

// Why the last RawOpen returned 0, for the program's detail messages.
TARVIK_TRANSPORT_EXPORT int32_t SysDrvLastError(char* text, uint32_t capacity)
{
    return DriverLastNote(text, capacity);
}

TARVIK_TRANSPORT_EXPORT int32_t RawOpen(void)
{
    DriverForgetNote();
    return Driver().Open();
}

// After a failed request: 2 when the driver had taken it (the call timed
// out or gave nothing back), 1 when it was refused before.
TARVIK_TRANSPORT_EXPORT int32_t RawRequestFate(int32_t handle)
{
    return Driver().RequestFate(handle);
}

TARVIK_TRANSPORT_EXPORT int32_t RawClose(int32_t handle)
{
    return Driver().Close(handle);
}

TARVIK_TRANSPORT_EXPORT int32_t RawRequest(int32_t handle, uint8_t netFnLun, uint8_t command,
                                           const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                           uint8_t* responseData, uint16_t* responseLength)
{
    return Driver().Request(handle, BmcAddress, netFnLun, command, requestData, requestLength, completionCode,
                            responseData, responseLength);
}

TARVIK_TRANSPORT_EXPORT int32_t RawIPMBRequest(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                               const uint8_t* requestData, uint8_t requestLength,
                                               uint8_t* completionCode, uint8_t* responseData, uint16_t* responseLength)
{
    return Driver().Request(handle, slaveAddress, netFnLun, command, requestData, requestLength, completionCode,
                            responseData, responseLength);
}

} // extern "C"
