/* The commands that only read, as a fixed table: firmware version, update
   status and update time-out of the firmware-update set, and the device and
   channel queries of the application network function. */
#include "RequestKinds.h"

#include <stddef.h>

typedef struct TReadCommand {
    uint8_t netFn;
    uint8_t command;
} TReadCommand;

enum { NetFnApp = 0x06, NetFnFirmware = 0x08, NetFnOemGroup = 0x2E, CommandGracefulReset = 0xCC };

static const TReadCommand ReadCommands[] = {
    {NetFnFirmware, 0x12}, /* Get Firmware Update Status */
    {NetFnFirmware, 0x13}, /* Get Firmware Version */
    {NetFnFirmware, 0x22}, /* Get Firmware Update Timeout Value */
    {NetFnApp, 0x01},      /* Get Device ID */
    {NetFnApp, 0x04},      /* Get Self Test Results */
    {NetFnApp, 0x08},      /* Get Device GUID */
    {NetFnApp, 0x38},      /* Get Channel Authentication Capabilities */
    {NetFnApp, 0x54},      /* Get Channel Cipher Suites */
};

bool IsSafeToRepeat(uint8_t netFnLun, uint8_t command)
{
    const uint8_t netFn = (uint8_t)(netFnLun >> 2);
    for (size_t index = 0; index < sizeof ReadCommands / sizeof ReadCommands[0]; ++index)
        if (ReadCommands[index].netFn == netFn && ReadCommands[index].command == command) return true;
    return false;
}

bool IsGracefulReset(uint8_t netFnLun, uint8_t command)
{
    return (netFnLun >> 2) == NetFnOemGroup && command == CommandGracefulReset;
}
