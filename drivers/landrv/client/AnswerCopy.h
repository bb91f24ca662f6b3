// Hands a BMC's answer to the caller's buffers, never cut: an answer larger
// than the room the caller gave is refused with a reason that names both.
#pragma once
#include "TLanSession.h"

#include <string>

[[nodiscard]] bool CopyAnswer(const TLanAnswer& answer, uint8_t netFnLun, uint8_t command, uint8_t* completionCode,
                              uint8_t* responseData, uint16_t* responseLength, std::string& reason);
