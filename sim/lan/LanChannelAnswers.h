// The answers the simulated BMC's LAN channel gives by itself, before and
// inside a session: channel authentication capabilities, the cipher suite
// list and Get Device ID.
#pragma once
#include "IpmiMessage.h"

namespace lananswers {

using rmcp::kCloseSession;
using rmcp::kGetChannelAuthCapabilities;
using rmcp::kGetChannelCipherSuites;
using rmcp::kGetDeviceId;
using rmcp::kNetFnApp;
using rmcp::kSetSessionPrivilege;
constexpr uint8_t kInvalidDataField = 0xCC;
constexpr uint8_t kInsufficientPrivilege = 0xD4;

// True when the command is one of the channel's own; fills code and data.
bool AnswerChannelCommand(uint8_t netFn, uint8_t command, const TBytes& request, bool allowSuiteZero, uint8_t& code,
                          TBytes& data);

} // namespace lananswers
