// What every command shares: the interface name of its heading, the send
// with the awaited completion code and the usual mapping of the outcome.
#pragma once
#include <cstdint>

#include "commands/CompletionCodeMaps.h"
#include "base/ByteOrder.h"
#include "base/ResultCodes.h"
#include "transport/TIpmiRequest.h"

// The display name of the configured interface ("KCS", "RMCP+", ...).
const char* CommandInterfaceName();

// Sets the awaited completion code on the transport and sends the record to
// the BMC's slave address: 0, 256, 57 or 1.
[[nodiscard]] TResult ExchangeRequest(uint8_t netFnLun, uint8_t command, TIpmiRequest* request,
                                      uint8_t awaitedCompletionCode);

// 256 → 256 + the mapped code; 1 → failureCode; anything else unchanged.
TResult CommandOutcome(TResult sent, const TCompletionCodeMap& map, const TIpmiRequest& request,
                       TResult failureCode);
