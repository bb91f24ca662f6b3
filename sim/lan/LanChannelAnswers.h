// The answers the simulated BMC's LAN channel gives by itself, before and
// inside a session: channel authentication capabilities, the cipher suite
// list and Get Device ID.
#pragma once
#include "IpmiMessage.h"

namespace lananswers {

using rmcp::CloseSession;
using rmcp::GetChannelAuthCapabilities;
using rmcp::GetChannelCipherSuites;
using rmcp::GetDeviceId;
using rmcp::NetFnApp;
using rmcp::SetSessionPrivilege;
constexpr uint8_t InvalidDataField = 0xCC;
constexpr uint8_t InsufficientPrivilege = 0xD4;

// True when the command is one of the channel's own; fills code and data.
bool AnswerChannelCommand(uint8_t netFn, uint8_t command, const TBytes& request, bool allowSuiteZero, uint8_t& code,
                          TBytes& data);

} // namespace lananswers
