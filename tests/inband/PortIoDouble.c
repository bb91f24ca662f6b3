/* A stand-in for the port-I/O library that the Windows KCS library loads
   (inpout32.dll), for the tests only: Inp32/Out32 on the two KCS ports reach
   the register functions a test hands in, every other port reads as a
   floating bus and drops writes. Never shipped, never put into the
   program's own Bindery. */
#include <windows.h>

#include "KcsPort.h"

enum { DataPort = 0xCA2, StatusPort = 0xCA3, FloatingBus = 0xFF };

static TKcsPorts registers;
static int routed = 0;

__declspec(dllexport) void __stdcall PortIoDoubleUsePorts(const TKcsPorts* ports)
{
    routed = ports != NULL;
    if (ports) registers = *ports;
}

__declspec(dllexport) short __stdcall Inp32(short port)
{
    const unsigned short address = (unsigned short)port;
    if (!routed) return FloatingBus;
    if (address == DataPort) return registers.readData(registers.context);
    if (address == StatusPort) return registers.readStatus(registers.context);
    return FloatingBus;
}

__declspec(dllexport) void __stdcall Out32(short port, short value)
{
    const unsigned short address = (unsigned short)port;
    if (!routed) return;
    if (address == DataPort) registers.writeData(registers.context, (uint8_t)value);
    if (address == StatusPort) registers.writeCommand(registers.context, (uint8_t)value);
}
