// The answers the simulated BMC's LAN channel gives by itself, before and
// inside a session: channel authentication capabilities, the cipher suite
// list and Get Device ID.
#pragma once
#include "RmcpBytes.h"

namespace lananswers {

constexpr uint8_t kNetFnApp = 0x06;
constexpr uint8_t kGetDeviceId = 0x01;
constexpr uint8_t kGetChannelAuthCapabilities = 0x38;
constexpr uint8_t kSetSessionPrivilege = 0x3B;
constexpr uint8_t kCloseSession = 0x3C;
constexpr uint8_t kGetChannelCipherSuites = 0x54;
constexpr uint8_t kInvalidDataField = 0xCC;
constexpr uint8_t kInsufficientPrivilege = 0xD4;

// True when the command is one of the channel's own; fills code and data.
bool AnswerChannelCommand(uint8_t netFn, uint8_t command, const TBytes& request, bool allowSuiteZero,
                          uint8_t& code, TBytes& data);

} // namespace lananswers
