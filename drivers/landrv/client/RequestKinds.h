// What the LAN library must know of the commands it carries: which only read
// (safe to send again in a new session, whatever became of the first one)
// and which one resets the BMC (it ends every session).
#pragma once
#include <cstddef>
#include <cstdint>

// True for commands that change nothing on the BMC.
bool IsSafeToRepeat(uint8_t netFnLun, uint8_t command);
// The graceful reset on network function 0x2E.
bool IsGracefulReset(uint8_t netFnLun, uint8_t command);
