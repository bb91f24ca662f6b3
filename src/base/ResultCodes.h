// Result codes: every operation that can fail returns one. Bits 0-7 are the
// base code, bits 8-15 a flag (256 retry limit, 512 time-out). The message
// table that the final report prints lives in ResultCodes.cpp.
#pragma once
#include <cstdint>
#include <vector>

using TResult = uint32_t;

enum : TResult {
    rcSuccess = 0,
    rcFailed = 1,
    rcFileNotFound = 2,
    rcOutOfMemory = 3,
    rcErrorInFile = 4,
    rcConfigFileError = 5,
    rcBadData = 6,
    rcDeviceNotFound = 7,
    rcHelpShown = 8,
    rcCommandLineError = 9,
    rcInvalidFormat = 10, // setter result: value has the wrong form
    rcOutOfRange = 11,    // setter result: value outside its range
    rcPlatformNotSupported = 12,
    rcLoadLibraryFailed = 13,
    rcRemoteConnectionFailed = 14,
    rcUpdateInProgress = 15,
    rcInsufficientMemory = 16,
    rcVMediaAttachFailed = 17,
    rcVMediaDetachFailed = 18,
    rcInvalidImageSignature = 19,
    rcUpdateNotInitiated = 20,
    rcInternalUpdateError = 21,
    rcGetUpdateStatusFailed = 22,
    rcDetectUsbFailed = 23,
    rcCopyImageFailed = 24,
    rcPhaseOneFailed = 26,
    rcPhaseTwoFailed = 27,
    rcPhaseThreeFailed = 28,
    rcUpdateStandbyFailed = 29,
    rcGetVersionFailed = 30,
    rcResetFailed = 31,
    rcSetImageStatusFailed = 32,
    rcVersionNotSupported = 33,
    rcParameterNotSupported = 34,
    rcInvalidTaskId = 35,
    rcRetrieveInProgress = 36,
    rcCancelFailed = 37,
    rcInitRemoteFailed = 38,
    rcSetRemoteConfigFailed = 39,
    rcRetrieveImageFailed = 40,
    rcColdResetFailed = 41,
    rcBoardTypeNotSupported = 42,
    rcAcquiringScratchpad = 43,
    rcRequestLengthInvalid = 44,
    rcParameterOutOfRange = 45,
    rcInvalidUri = 46,
    rcInvalidDataField = 47,
    rcCommandNotSupported = 48,
    rcTimeoutNotSupported = 49,
    rcTimeoutValueFailed50 = 50,
    rcTimeoutValueFailed51 = 51,
    rcOpenInputFileFailed = 52,
    rcScratchpadSearch53 = 53,
    rcComWmiFailed = 54,
    rcScratchpadNotFound = 55,
    rcUnused56 = 56, // in the table, returned by no operation
    rcInternalError = 57,
    rcInterrupted = 58, // the operator interrupted the update (Ctrl-C, a termination signal)
    rcWmiBufferTooSmall = 59,
    rcUnused60 = 60,
    rcUnused61 = 61,
    rcScratchpadCopyFailed = 62,
    rcSameVersion = 63,
    rcImageOlder = 64,
    rcImageNewer = 65,
    rcRetryLimitFlag = 256,
    rcTimeoutFlag = 512,
};

// a + b when a or b is exactly one of the two flags, else a.
[[nodiscard]] TResult CombineResultCodes(TResult a, TResult b);
[[nodiscard]] TResult BaseResultCode(TResult result);
bool HasRetryLimitFlag(TResult result);
bool HasTimeoutFlag(TResult result);

// The message of a code in the result table; nullptr when it has no row.
const char* ResultMessage(TResult code);

// The lines of the final report of a result, without indentation: none for
// success, the base code's message (or "Unknown Error"), then the flags'.
std::vector<const char*> FinalReportMessages(TResult result);
