// The command set of the update objects, and the one over an empty channel
// that stands in while the frame has handed none over.
#include "update/TUpdateObjects.h"

#include "commands/TCommandChannel.h"
#include "commands/TFirmwareCommands.h"

TFirmwareCommands& TUpdateObjects::Commands() const
{
    static const TCommandChannel emptyChannel;
    static TFirmwareCommands unconnected(emptyChannel);
    return commands ? *commands : unconnected;
}
