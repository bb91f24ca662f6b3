// The IPMI message inside an RMCP payload (addresses, network function,
// sequence, command, data and the two checksums), for both directions.
#pragma once
#include "RmcpBytes.h"

namespace rmcp {

constexpr uint8_t BmcAddress = 0x20;
constexpr uint8_t RemoteConsoleAddress = 0x81;
constexpr size_t RequestOverhead = 7;  // rsAddr netFn/LUN sum rqAddr rqSeq cmd ... sum
constexpr size_t ResponseOverhead = 8; // as above, with the completion code
constexpr size_t MaximumMessageData = 255;

// The application commands of session handling, used by both sides.
constexpr uint8_t NetFnApp = 0x06;
constexpr uint8_t GetDeviceId = 0x01;
constexpr uint8_t GetChannelAuthCapabilities = 0x38;
constexpr uint8_t SetSessionPrivilege = 0x3B;
constexpr uint8_t CloseSession = 0x3C;
constexpr uint8_t GetChannelCipherSuites = 0x54;

struct TIpmiMessage {
    uint8_t responderAddress = BmcAddress;
    uint8_t netFnLun = 0; // (network function << 2) | responder LUN
    uint8_t requesterAddress = RemoteConsoleAddress;
    uint8_t sequenceLun = 0; // (sequence << 2) | requester LUN
    uint8_t command = 0;
    bool hasCompletionCode = false; // responses
    uint8_t completionCode = 0;
    TBytes data;
};

[[nodiscard]] bool EncodeRequest(const TIpmiMessage& message, TBytes& out);
[[nodiscard]] bool DecodeRequest(const TBytes& in, TIpmiMessage& message);
// A response goes from the BMC back to the requester: its first address is
// the requester's.
[[nodiscard]] bool EncodeResponse(const TIpmiMessage& message, TBytes& out);
[[nodiscard]] bool DecodeResponse(const TBytes& in, TIpmiMessage& message);

} // namespace rmcp
