// Building the command channel from the process-wide objects and handing it
// to the command layer.
#include "frame/CommandChannelSetup.h"

#include "commands/FirmwareCommands.h"
#include "commands/TCommandChannel.h"
#include "settings/TConfiguration.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"

namespace {

TCommandChannel channel;

} // namespace

void HandOverCommandChannel()
{
    channel = TCommandChannel();
    UseCommandChannel(&channel);
}

void TakeBackCommandChannel()
{
    UseCommandChannel(nullptr);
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
