// The command channel's setters; everything else of it is read inline.
#include "commands/TCommandChannel.h"

void TCommandChannel::Attach(TMessagingInterfaces* newTransport, uint8_t newSlaveAddress)
{
    transport = newTransport;
    slaveAddress = newSlaveAddress;
}

void TCommandChannel::SetInterface(uint32_t kind, const char* name)
{
    interfaceKind = kind;
    interfaceName = name ? name : "";
}
