// The completion-code maps as data, one list per command.
#include "commands/CompletionCodeMaps.h"

#include <iterator>

namespace {

const TCompletionCodeEntry PhaseOneEntries[] = {
    {0x81, rcUpdateInProgress},
    {0x82, rcInsufficientMemory},
    {0x83, rcVMediaAttachFailed},
    {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry PhaseTwoEntries[] = {
    {0x81, rcUpdateInProgress},   {0x82, rcInsufficientMemory},  {0x83, rcVMediaAttachFailed},
    {0x86, rcUpdateNotInitiated}, {0xC0, rcAcquiringScratchpad}, {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry PhaseTwoDataEntries[] = {
    {0x81, rcUpdateInProgress},    {0x82, rcInsufficientMemory},  {0x86, rcUpdateNotInitiated},
    {0x89, rcRetrieveImageFailed}, {0xC0, rcAcquiringScratchpad}, {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry PhaseThreeEntries[] = {
    {0x81, rcUpdateInProgress},
    {0x82, rcInsufficientMemory},
    {0x83, rcVMediaAttachFailed},
    {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry GetUpdateStatusEntries[] = {
    {0x81, rcUpdateInProgress},      {0x82, rcInsufficientMemory},  {0x83, rcVMediaAttachFailed},
    {0x84, rcInvalidImageSignature}, {0x85, rcUpdateStandbyFailed}, {0x86, rcUpdateNotInitiated},
    {0x89, rcRetrieveImageFailed},   {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry CancelUpdateEntries[] = {
    {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry InitRemoteUpdateEntries[] = {
    {0x81, rcUpdateInProgress},    {0x87, rcVersionNotSupported}, {0xC7, rcRequestLengthInvalid},
    {0xC9, rcParameterOutOfRange}, {0xCC, rcInvalidDataField},    {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry SetRemoteConfigEntries[] = {
    {0x80, rcParameterNotSupported}, {0x87, rcVersionNotSupported},  {0x88, rcInvalidTaskId},
    {0x90, rcRetrieveInProgress},    {0xC7, rcRequestLengthInvalid}, {0xCC, rcInvalidDataField},
    {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry RetrieveImageEntries[] = {
    {0x82, rcInsufficientMemory},   {0x87, rcVersionNotSupported}, {0x88, rcInvalidTaskId},
    {0x90, rcRetrieveInProgress},   {0x91, rcInvalidUri},          {0xC0, rcAcquiringScratchpad},
    {0xC7, rcRequestLengthInvalid}, {0xCC, rcInvalidDataField},    {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry UpdateFirmwareEntries[] = {
    {0x81, rcUpdateInProgress},     {0x87, rcVersionNotSupported}, {0x88, rcInvalidTaskId},
    {0xC7, rcRequestLengthInvalid}, {0xD5, rcCommandNotSupported}, {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry GetUpdateTimeoutEntries[] = {
    {0xC1, rcTimeoutNotSupported},
    {0xC9, rcParameterOutOfRange},
    {0xCC, rcInvalidDataField},
    {0xFF, rcInternalUpdateError},
};
const TCompletionCodeEntry SetUpdateTimeoutEntries[] = {
    {0x81, rcUpdateInProgress}, {0xC1, rcTimeoutNotSupported}, {0xC9, rcParameterOutOfRange},
    {0xCC, rcInvalidDataField}, {0xFF, rcInternalUpdateError},
};

} // namespace

const TCompletionCodeMap PhaseOneMap = {PhaseOneEntries, std::size(PhaseOneEntries), rcPhaseOneFailed};
const TCompletionCodeMap PhaseTwoMap = {PhaseTwoEntries, std::size(PhaseTwoEntries), rcPhaseTwoFailed};
const TCompletionCodeMap PhaseTwoDataMap = {PhaseTwoDataEntries, std::size(PhaseTwoDataEntries), rcPhaseTwoFailed};
const TCompletionCodeMap PhaseThreeMap = {PhaseThreeEntries, std::size(PhaseThreeEntries), rcPhaseThreeFailed};
const TCompletionCodeMap GetUpdateStatusMap = {GetUpdateStatusEntries, std::size(GetUpdateStatusEntries),
                                               rcGetUpdateStatusFailed};
const TCompletionCodeMap GetFirmwareVersionMap = {nullptr, 0, rcGetVersionFailed};
const TCompletionCodeMap SetImageStatusMap = {nullptr, 0, rcSetImageStatusFailed};
const TCompletionCodeMap GracefulResetMap = {nullptr, 0, rcResetFailed};
const TCompletionCodeMap CancelUpdateMap = {CancelUpdateEntries, std::size(CancelUpdateEntries), rcCancelFailed};
const TCompletionCodeMap InitRemoteUpdateMap = {InitRemoteUpdateEntries, std::size(InitRemoteUpdateEntries),
                                                rcInitRemoteFailed};
const TCompletionCodeMap SetRemoteConfigMap = {SetRemoteConfigEntries, std::size(SetRemoteConfigEntries),
                                               rcSetRemoteConfigFailed};
const TCompletionCodeMap RetrieveImageMap = {RetrieveImageEntries, std::size(RetrieveImageEntries),
                                             rcRetrieveImageFailed};
const TCompletionCodeMap UpdateFirmwareMap = {UpdateFirmwareEntries, std::size(UpdateFirmwareEntries),
                                              rcUpdateStandbyFailed};
const TCompletionCodeMap GetUpdateTimeoutMap = {GetUpdateTimeoutEntries, std::size(GetUpdateTimeoutEntries),
                                                rcTimeoutValueFailed50};
const TCompletionCodeMap SetUpdateTimeoutMap = {SetUpdateTimeoutEntries, std::size(SetUpdateTimeoutEntries),
                                                rcTimeoutValueFailed50};

[[nodiscard]] TResult MapCompletionCode(const TCompletionCodeMap& map, uint8_t completionCode)
{
    for (size_t index = 0; index < map.count; ++index) {
        if (map.entries[index].completionCode == completionCode) {
            return rcRetryLimitFlag + map.entries[index].baseCode;
        }
    }
    return rcRetryLimitFlag + map.otherCode;
}
