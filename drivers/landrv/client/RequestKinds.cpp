// The commands that only read, as a fixed table: firmware version, update
// status and update time-out of the firmware-update set, and the device and
// channel queries of the application network function.
#include "RequestKinds.h"

namespace {

struct TReadCommand {
    uint8_t netFn;
    uint8_t command;
};

constexpr uint8_t NetFnApp = 0x06;
constexpr uint8_t NetFnFirmware = 0x08;
constexpr uint8_t NetFnOemGroup = 0x2E;
constexpr uint8_t CommandGracefulReset = 0xCC;

constexpr TReadCommand ReadCommands[] = {
    {NetFnFirmware, 0x12}, // Get Firmware Update Status
    {NetFnFirmware, 0x13}, // Get Firmware Version
    {NetFnFirmware, 0x22}, // Get Firmware Update Timeout Value
    {NetFnApp, 0x01},      // Get Device ID
    {NetFnApp, 0x04},      // Get Self Test Results
    {NetFnApp, 0x08},      // Get Device GUID
    {NetFnApp, 0x38},      // Get Channel Authentication Capabilities
    {NetFnApp, 0x54},      // Get Channel Cipher Suites
};

} // namespace

bool IsSafeToRepeat(uint8_t netFnLun, uint8_t command)
{
    const uint8_t netFn = static_cast<uint8_t>(netFnLun >> 2);
    for (const TReadCommand& read : ReadCommands)
        if (read.netFn == netFn && read.command == command) return true;
    return false;
}

bool IsGracefulReset(uint8_t netFnLun, uint8_t command)
{
    return (netFnLun >> 2) == NetFnOemGroup && command == CommandGracefulReset;
}
