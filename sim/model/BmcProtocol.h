// Network functions, command numbers and completion codes that the simulated
// BMC speaks for firmware updates, in one table of names.
#pragma once
#include <cstdint>

namespace bmc {

// Gives the byte values that the model's dispatcher compares requests with and puts into answers.
// A request is told apart by network function and command together, as the same command number can
// mean something else under another function.
constexpr uint8_t NetFnFirmware = 0x08;
constexpr uint8_t NetFnOem = 0x2E;

constexpr uint8_t CmdPhaseOne = 0x10;
constexpr uint8_t CmdPhaseTwo = 0x11;
constexpr uint8_t CmdGetUpdateStatus = 0x12;
constexpr uint8_t CmdGetFirmwareVersion = 0x13;
constexpr uint8_t CmdCancelUpdate = 0x15;
constexpr uint8_t CmdSetImageStatus = 0x16;
constexpr uint8_t CmdInitRemoteUpdate = 0x17;
constexpr uint8_t CmdSetRemoteConfig = 0x18;
constexpr uint8_t CmdRetrieveImage = 0x19;
constexpr uint8_t CmdUpdateFirmware = 0x20;
constexpr uint8_t CmdPhaseThree = 0x21;
constexpr uint8_t CmdGetUpdateTimeout = 0x22;
constexpr uint8_t CmdSetUpdateTimeout = 0x23;
constexpr uint8_t CmdGracefulReset = 0xCC; // on NetFnOem

// IPMI leaves 0x80 to 0xBE to the single command, so those codes have a meaning only together with
// the command answered; the ones from 0xC0 on are generic.
constexpr uint8_t CcOk = 0x00;
constexpr uint8_t CcParameterNotSupported = 0x80;
constexpr uint8_t CcUpdateInProgress = 0x81;
constexpr uint8_t CcInsufficientMemory = 0x82;
constexpr uint8_t CcImageSignatureInvalid = 0x84;
constexpr uint8_t CcUpdateNotInitiated = 0x86;
constexpr uint8_t CcVersionNotSupported = 0x87;
constexpr uint8_t CcInvalidTaskId = 0x88;
constexpr uint8_t CcImageTransferFailed = 0x89;
constexpr uint8_t CcRetrieveInProgress = 0x90;
constexpr uint8_t CcInvalidUri = 0x91;
constexpr uint8_t CcNodeBusy = 0xC0;
constexpr uint8_t CcInvalidCommand = 0xC1;
constexpr uint8_t CcRequestLengthInvalid = 0xC7;
constexpr uint8_t CcParameterOutOfRange = 0xC9;
constexpr uint8_t CcInvalidDataField = 0xCC;
constexpr uint8_t CcNotInThisState = 0xD5;
constexpr uint8_t CcUnspecified = 0xFF;

constexpr uint8_t StatusKindFlash = 1;
constexpr uint8_t StatusKindTransfer = 2;

// A piece fault set on this number hits the final piece however many come before it.
constexpr uint32_t LastPiece = 0xFFFFFFFFu;
constexpr uint16_t MaximumUriLength = 512;

// Drops the two LUN bits below the function: 0xB8 gives 0x2E, and so does 0xB9.
inline uint8_t NetFnOf(uint8_t netFnLun)
{
    return static_cast<uint8_t>(netFnLun >> 2);
}

} // namespace bmc
