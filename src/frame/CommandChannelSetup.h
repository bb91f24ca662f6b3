// The command channel of a run: the frame builds it from the process-wide
// objects (the transport, the updater's retry count, the configured
// interface) and hands it to the command layer, which keeps no other way
// to the BMC. The tests set it up through the same calls.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"

class TCommandChannel;

// The slave address of the BMC once the transport is open.
const uint8_t OpenBmcSlaveAddress = 0x20;

// Hands an empty channel to the command layer; taken back (and emptied) again.
void HandOverCommandChannel();
void TakeBackCommandChannel();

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
