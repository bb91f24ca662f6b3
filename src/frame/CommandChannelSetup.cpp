// Building the command channel from the process-wide objects, beside it the
// command set that sends through it.
#include "frame/CommandChannelSetup.h"

#include "commands/TCommandChannel.h"
#include "commands/TFirmwareCommands.h"
#include "settings/TConfiguration.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"

namespace {

TCommandChannel channel;
TFirmwareCommands commands(channel);

} // namespace

void ClearCommandChannel()
{
    channel = TCommandChannel();
}

void ConnectCommandChannel(uint8_t slaveAddress)
{
    channel.Attach(gTransport, slaveAddress);
    if (gFirmwareUpdater) channel.SetRetryCount(gFirmwareUpdater->Timings().IPMICommandRetry);
    if (gConfiguration) channel.SetInterface(gConfiguration->InterfaceKind(), gConfiguration->InterfaceName());
}

void RefreshCommandChannel()
{
    ConnectCommandChannel(channel.SlaveAddress());
}

[[nodiscard]] TResult OpenCommandChannel()
{
    const TResult result = CreateTransport();
    ConnectCommandChannel(result == rcSuccess ? OpenBmcSlaveAddress : 0);
    return result;
}

void CloseCommandChannel()
{
    DestroyTransport();
    ConnectCommandChannel(0);
}

const TCommandChannel& ProcessCommandChannel()
{
    return channel;
}

TFirmwareCommands& ProcessFirmwareCommands()
{
    return commands;
}
