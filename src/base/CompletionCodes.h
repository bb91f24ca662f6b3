// The IPMI completion codes the program awaits or tells apart. The BMC's
// firmware-update commands use the 0x80-0x91 range for their own answers;
// the 0xC0-0xFF codes are the generic IPMI ones.
#pragma once
#include <cstdint>

enum : uint8_t {
    ccSuccess = 0x00,
    ccParameterNotSupported = 0x80,
    ccUpdateInProgress = 0x81,
    ccInsufficientMemory = 0x82,
    ccVMediaAttachFailed = 0x83,
    ccInvalidImageSignature = 0x84,
    ccUpdateStandbyFailed = 0x85,
    ccUpdateNotInitiated = 0x86,
    ccVersionNotSupported = 0x87,
    ccInvalidTaskId = 0x88,
    ccRetrieveImageFailed = 0x89,
    ccRetrieveInProgress = 0x90,
    ccInvalidUri = 0x91,
    ccAcquiringScratchpad = 0xC0,
    // The generic meaning of 0xC0 where no update command gives it its own.
    ccNodeBusy = 0xC0,
    ccInvalidCommand = 0xC1,
    // Time-out while processing the command, response unavailable: also what
    // an IPMI driver answers itself when the BMC's answer did not come.
    ccProcessingTimeout = 0xC3,
    ccRequestLengthInvalid = 0xC7,
    ccParameterOutOfRange = 0xC9,
    ccInvalidDataField = 0xCC,
    ccCommandNotSupported = 0xD5,
    // Also what a request holds before the library answered, so a library
    // that never answers leaves this code behind.
    ccUnspecifiedError = 0xFF,
};
