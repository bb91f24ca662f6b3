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
    {0, "Success"},
    {1, "Failed"},
    {2, "File not found"},
    {3, "Out of memory"},
    {4, "Error in file"},
    {5, "Error in configuration file"},
    {6, "Bad Data"},
    {7, "BMC Device Not Found or Other Unknown Error"},
    {8, ""},
    {9, ""},
    {12, "Platform Not Supported"},
    {13, "Failed to Load Library"},
    {14, "Failed to Establish Remote Connection"},
    {15, "Firmware update already in progress"},
    {16, "Insufficient memory"},
    {17, "vMedia attachment failed"},
    {18, "vMedia detachment failed"},
    {19, "Invalid image signature detected"},
    {20, "Firmware update not initiated"},
    {21, "Internal firmware update error"},
    {22, "Get Firmware Update Status Failed"},
    {23, "Detect Virtual USB Device Failed"},
    {24, "Failed to Copy Firmware Image File"},
    {26, "Firmware Update Phase 1 Failed"},
    {27, "Firmware Update Phase 2 Failed"},
    {28, "Firmware Update Phase 3 Failed"},
    {29, "Update To Standby Image Failed"},
    {30, "Get Firmware Version Failed"},
    {31, "Zarn Reset Failed"},
    {32, "Set Firmware Image Status Failed"},
    {33, "Version number not support"},
    {34, "Parameter not support"},
    {35, "Invalid task ID"},
    {36, "Retrieve image in progress"},
    {37, "Cancel Firmware Update Process Failed"},
    {38, "Initialize Remote Firmware Update Failed"},
    {39, "Set Remote Firmware Update Configuration Failed"},
    {40, "Retrieve Firmware Image Failed"},
    {41, "Cold Reset Failed"},
    {42, ""},
    {43, "System is still acquiring memory space for scratchpad"},
    {44, "Request data length is invalid"},
    {45, "Parameter out of range"},
    {46, "Invalid URI"},
    {47, "Invalid data field in request"},
    {48, "Command currently not supported"},
    {49, ""},
    {50, ""},
    {51, ""},
    {52, "Failed to open input file"},
    {53, ""},
    {54, ""},
    {55, ""},
    {56, ""},
    {57, "Internal Error"},
    {58, ""},
    {59, ""},
    {60, ""},
    {61, ""},
    {62, ""},
    {63, "Stop firmware update process : Image file has the same version as current firmware"},
    {64, "Stop firmware update process : Image file is older than current firmware"},
    {65, "Stop firmware downgrade process : Image file is newer than current firmware"},
    {256, "Retry Limit Reached"},
    {512, "Timeout Limit Reached"},
};

} // namespace

TResult CombineResultCodes(TResult a, TResult b)
{
    const bool aIsFlag = a == rcRetryLimitFlag || a == rcTimeoutFlag;
    const bool bIsFlag = b == rcRetryLimitFlag || b == rcTimeoutFlag;
    return (aIsFlag || bIsFlag) ? a + b : a;
}

TResult BaseResultCode(TResult result)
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
