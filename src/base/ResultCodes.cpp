// The result-code table with the messages of the final report, and the
// helpers that put a result code together and take it apart.
#include "base/ResultCodes.h"

#include <cstddef>

namespace {

struct TResultMessageRow {
    TResult code;
    const char* message;
};

const TResultMessageRow ResultMessageTable[] = {
    {rcSuccess, "Success"},
    {rcFailed, "Failed"},
    {rcFileNotFound, "File not found"},
    {rcOutOfMemory, "Out of memory"},
    {rcErrorInFile, "Error in file"},
    {rcConfigFileError, "Error in configuration file"},
    {rcBadData, "Bad Data"},
    {rcDeviceNotFound, "BMC Device Not Found or Other Unknown Error"},
    {rcHelpShown, ""},
    {rcCommandLineError, ""},
    {rcPlatformNotSupported, "Platform Not Supported"},
    {rcLoadLibraryFailed, "Failed to Load Library"},
    {rcRemoteConnectionFailed, "Failed to Establish Remote Connection"},
    {rcUpdateInProgress, "Firmware update already in progress"},
    {rcInsufficientMemory, "Insufficient memory"},
    {rcVMediaAttachFailed, "vMedia attachment failed"},
    {rcVMediaDetachFailed, "vMedia detachment failed"},
    {rcInvalidImageSignature, "Invalid image signature detected"},
    {rcUpdateNotInitiated, "Firmware update not initiated"},
    {rcInternalUpdateError, "Internal firmware update error"},
    {rcGetUpdateStatusFailed, "Get Firmware Update Status Failed"},
    {rcDetectUsbFailed, "Detect Virtual USB Device Failed"},
    {rcCopyImageFailed, "Failed to Copy Firmware Image File"},
    {rcPhaseOneFailed, "Firmware Update Phase 1 Failed"},
    {rcPhaseTwoFailed, "Firmware Update Phase 2 Failed"},
    {rcPhaseThreeFailed, "Firmware Update Phase 3 Failed"},
    {rcUpdateStandbyFailed, "Update To Standby Image Failed"},
    {rcGetVersionFailed, "Get Firmware Version Failed"},
    {rcResetFailed, "Zarn Reset Failed"},
    {rcSetImageStatusFailed, "Set Firmware Image Status Failed"},
    {rcVersionNotSupported, "Version number not support"},
    {rcParameterNotSupported, "Parameter not support"},
    {rcInvalidTaskId, "Invalid task ID"},
    {rcRetrieveInProgress, "Retrieve image in progress"},
    {rcCancelFailed, "Cancel Firmware Update Process Failed"},
    {rcInitRemoteFailed, "Initialize Remote Firmware Update Failed"},
    {rcSetRemoteConfigFailed, "Set Remote Firmware Update Configuration Failed"},
    {rcRetrieveImageFailed, "Retrieve Firmware Image Failed"},
    {rcColdResetFailed, "Cold Reset Failed"},
    {rcBoardTypeNotSupported, ""},
    {rcAcquiringScratchpad, "System is still acquiring memory space for scratchpad"},
    {rcRequestLengthInvalid, "Request data length is invalid"},
    {rcParameterOutOfRange, "Parameter out of range"},
    {rcInvalidUri, "Invalid URI"},
    {rcInvalidDataField, "Invalid data field in request"},
    {rcCommandNotSupported, "Command currently not supported"},
    {rcTimeoutNotSupported, ""},
    {rcTimeoutValueFailed50, ""},
    {rcTimeoutValueFailed51, ""},
    {rcOpenInputFileFailed, "Failed to open input file"},
    {rcScratchpadSearch53, ""},
    {rcComWmiFailed, ""},
    {rcScratchpadNotFound, ""},
    {rcUnused56, ""},
    {rcInternalError, "Internal Error"},
    {rcInterrupted, "Interrupted"},
    {rcWmiBufferTooSmall, ""},
    {rcUnused60, ""},
    {rcUnused61, ""},
    {rcScratchpadCopyFailed, ""},
    {rcSameVersion, "Stop firmware update process : Image file has the same version as current firmware"},
    {rcImageOlder, "Stop firmware update process : Image file is older than current firmware"},
    {rcImageNewer, "Stop firmware downgrade process : Image file is newer than current firmware"},
    {rcRetryLimitFlag, "Retry Limit Reached"},
    {rcTimeoutFlag, "Timeout Limit Reached"},
};

} // namespace

[[nodiscard]] TResult CombineResultCodes(TResult a, TResult b)
{
    const bool aIsFlag = a == rcRetryLimitFlag || a == rcTimeoutFlag;
    const bool bIsFlag = b == rcRetryLimitFlag || b == rcTimeoutFlag;
    return (aIsFlag || bIsFlag) ? a + b : a;
}

[[nodiscard]] TResult BaseResultCode(TResult result)
{
    return result & 0xFFu;
}

bool HasRetryLimitFlag(TResult result)
{
    return ((result >> 8) & 0xFFu) == 0x01u;
}

bool HasTimeoutFlag(TResult result)
{
    return ((result >> 8) & 0xFFu) == 0x02u;
}

const char* ResultMessage(TResult code)
{
    for (const TResultMessageRow& row : ResultMessageTable) {
        if (row.code == code) return row.message;
    }
    return nullptr;
}

std::vector<const char*> FinalReportMessages(TResult result)
{
    std::vector<const char*> messages;
    if (result == rcSuccess) return messages;
    const char* message = ResultMessage(BaseResultCode(result));
    messages.push_back(message ? message : "Unknown Error");
    if (HasRetryLimitFlag(result)) messages.push_back(ResultMessage(rcRetryLimitFlag));
    if (HasTimeoutFlag(result)) messages.push_back(ResultMessage(rcTimeoutFlag));
    return messages;
}
