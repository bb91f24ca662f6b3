// The command channel of a run and the command set built over it: the frame
// fills the channel from the process-wide objects (the transport, the
// updater's retry count, the configured interface) and hands the command set
// to what sends commands. The tests set it up through the same calls.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"

class TCommandChannel;
class TFirmwareCommands;

// The slave address of the BMC once the transport is open.
const uint8_t OpenBmcSlaveAddress = 0x20;

// Empties the channel: no transport, no slave address, retry count 0, the
// default interface. At the start and the end of a run.
void ClearCommandChannel();

// Fills the channel from the process-wide objects as they are now: the
// transport in place with the given slave address, the updater's retry
// count, the configured interface kind and name.
void ConnectCommandChannel(uint8_t slaveAddress);
// The same, keeping the slave address the channel has.
void RefreshCommandChannel();

// Creates and opens the transport and connects the channel to it; the slave
// address is the BMC's only when the open succeeded. Returns the open result.
[[nodiscard]] TResult OpenCommandChannel();
// Destroys the transport; the channel is left without one.
void CloseCommandChannel();

const TCommandChannel& ProcessCommandChannel();
// The command set over the channel above; it sends through no other.
TFirmwareCommands& ProcessFirmwareCommands();
