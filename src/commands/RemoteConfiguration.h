// Set Remote Firmware Update Config: one parameter of an update task per
// command, and the whole configuration of a remote update (the URI in
// pieces of 160 bytes, then the server connection parameters).
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"
#include "transport/TIpmiRequest.h"

const uint16_t UriPieceLength = 160;

// Sends a record whose request the caller has filled.
[[nodiscard]] TResult SendSetRemoteConfig(TIpmiRequest* request);
[[nodiscard]] TResult SetRemoteParameter(uint8_t commandVersion, uint8_t taskId, uint8_t selector, uint8_t dataLength,
                                         const uint8_t* data);
// rcSuccess, or the result of the first command that failed.
[[nodiscard]] TResult SendRemoteConfiguration(uint8_t commandVersion, uint8_t taskId);
