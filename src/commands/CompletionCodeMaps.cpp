// The completion-code maps as data, one list per command.
#include "commands/CompletionCodeMaps.h"

#include "base/CompletionCodes.h"

#include <iterator>

namespace {

// Translates the last completion code of a command that ran out of attempts into a result the
// caller can tell apart. Each command has a map that joins a list of code pairs, its length and a
// fallback code, and MapCompletionCode searches that list and adds rcRetryLimitFlag to what it
// finds. The same completion code may be listed for one command and left to the fallback for
// another, so a new pair belongs in the list of each command that should report it. The lists are
// private to this source; the maps are what the command rows point to.
const TCompletionCodeEntry PhaseOneEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},
    {ccInsufficientMemory, rcInsufficientMemory},
    {ccVMediaAttachFailed, rcVMediaAttachFailed},
    {ccUnspecifiedError, rcInternalUpdateError},
};
// Adds two causes to those of Phase 1: no update was initiated, and the scratchpad is still being
// acquired.
const TCompletionCodeEntry PhaseTwoEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},       {ccInsufficientMemory, rcInsufficientMemory},
    {ccVMediaAttachFailed, rcVMediaAttachFailed},   {ccUpdateNotInitiated, rcUpdateNotInitiated},
    {ccAcquiringScratchpad, rcAcquiringScratchpad}, {ccUnspecifiedError, rcInternalUpdateError},
};
// Differs from PhaseTwoEntries in one pair: the retrieve failure takes the place of the virtual
// media attach failure, which falls to rcPhaseTwoFailed here.
const TCompletionCodeEntry PhaseTwoDataEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},       {ccInsufficientMemory, rcInsufficientMemory},
    {ccUpdateNotInitiated, rcUpdateNotInitiated},   {ccRetrieveImageFailed, rcRetrieveImageFailed},
    {ccAcquiringScratchpad, rcAcquiringScratchpad}, {ccUnspecifiedError, rcInternalUpdateError},
};
// The same pairs as PhaseOneEntries, kept apart so that either list can change alone; the maps
// differ in their fallback code.
const TCompletionCodeEntry PhaseThreeEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},
    {ccInsufficientMemory, rcInsufficientMemory},
    {ccVMediaAttachFailed, rcVMediaAttachFailed},
    {ccUnspecifiedError, rcInternalUpdateError},
};
// The one list that knows a bad image signature and a failed standby update, so a caller learns of
// these two by asking for the status.
const TCompletionCodeEntry GetUpdateStatusEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},       {ccInsufficientMemory, rcInsufficientMemory},
    {ccVMediaAttachFailed, rcVMediaAttachFailed},   {ccInvalidImageSignature, rcInvalidImageSignature},
    {ccUpdateStandbyFailed, rcUpdateStandbyFailed}, {ccUpdateNotInitiated, rcUpdateNotInitiated},
    {ccRetrieveImageFailed, rcRetrieveImageFailed}, {ccUnspecifiedError, rcInternalUpdateError},
};
// Other refusals, ccUpdateNotInitiated among them, end as rcCancelFailed.
const TCompletionCodeEntry CancelUpdateEntries[] = {
    {ccUnspecifiedError, rcInternalUpdateError},
};
// Has no pair for an invalid task ID, since this request carries none: the task ID comes back in
// its response.
const TCompletionCodeEntry InitRemoteUpdateEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},         {ccVersionNotSupported, rcVersionNotSupported},
    {ccRequestLengthInvalid, rcRequestLengthInvalid}, {ccParameterOutOfRange, rcParameterOutOfRange},
    {ccInvalidDataField, rcInvalidDataField},         {ccUnspecifiedError, rcInternalUpdateError},
};
// ccUpdateInProgress is not listed, so it is reported as rcSetRemoteConfigFailed; a retrieval in
// progress has its own pair.
const TCompletionCodeEntry SetRemoteConfigEntries[] = {
    {ccParameterNotSupported, rcParameterNotSupported},
    {ccVersionNotSupported, rcVersionNotSupported},
    {ccInvalidTaskId, rcInvalidTaskId},
    {ccRetrieveInProgress, rcRetrieveInProgress},
    {ccRequestLengthInvalid, rcRequestLengthInvalid},
    {ccInvalidDataField, rcInvalidDataField},
    {ccUnspecifiedError, rcInternalUpdateError},
};
// ccInvalidUri is listed here and not in SetRemoteConfigEntries, although the URI itself is handed
// over by the configuration command.
const TCompletionCodeEntry RetrieveImageEntries[] = {
    {ccInsufficientMemory, rcInsufficientMemory},
    {ccVersionNotSupported, rcVersionNotSupported},
    {ccInvalidTaskId, rcInvalidTaskId},
    {ccRetrieveInProgress, rcRetrieveInProgress},
    {ccInvalidUri, rcInvalidUri},
    {ccAcquiringScratchpad, rcAcquiringScratchpad},
    {ccRequestLengthInvalid, rcRequestLengthInvalid},
    {ccInvalidDataField, rcInvalidDataField},
    {ccUnspecifiedError, rcInternalUpdateError},
};
// ccInvalidDataField has no pair here, unlike in the other two lists that check a task ID, and
// becomes rcUpdateStandbyFailed.
const TCompletionCodeEntry UpdateFirmwareEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},
    {ccVersionNotSupported, rcVersionNotSupported},
    {ccInvalidTaskId, rcInvalidTaskId},
    {ccRequestLengthInvalid, rcRequestLengthInvalid},
    {ccCommandNotSupported, rcCommandNotSupported},
    {ccUnspecifiedError, rcInternalUpdateError},
};
// ccInvalidCommand is mapped so that a BMC without the time-out commands is told apart from one
// where the command failed.
const TCompletionCodeEntry GetUpdateTimeoutEntries[] = {
    {ccInvalidCommand, rcTimeoutNotSupported},
    {ccParameterOutOfRange, rcParameterOutOfRange},
    {ccInvalidDataField, rcInvalidDataField},
    {ccUnspecifiedError, rcInternalUpdateError},
};
// The four pairs of GetUpdateTimeoutEntries plus ccUpdateInProgress, which matters for a command
// that changes the setting.
const TCompletionCodeEntry SetUpdateTimeoutEntries[] = {
    {ccUpdateInProgress, rcUpdateInProgress},       {ccInvalidCommand, rcTimeoutNotSupported},
    {ccParameterOutOfRange, rcParameterOutOfRange}, {ccInvalidDataField, rcInvalidDataField},
    {ccUnspecifiedError, rcInternalUpdateError},
};

} // namespace

// The count comes from std::size, so a pair added to a list is searched without further edits. As
// with the rows, external linkage comes from the extern declarations in the header.
const TCompletionCodeMap PhaseOneMap = {PhaseOneEntries, std::size(PhaseOneEntries), rcPhaseOneFailed};
const TCompletionCodeMap PhaseTwoMap = {PhaseTwoEntries, std::size(PhaseTwoEntries), rcPhaseTwoFailed};
const TCompletionCodeMap PhaseTwoDataMap = {PhaseTwoDataEntries, std::size(PhaseTwoDataEntries), rcPhaseTwoFailed};
const TCompletionCodeMap PhaseThreeMap = {PhaseThreeEntries, std::size(PhaseThreeEntries), rcPhaseThreeFailed};
const TCompletionCodeMap GetUpdateStatusMap = {GetUpdateStatusEntries, std::size(GetUpdateStatusEntries),
                                               rcGetUpdateStatusFailed};
// A null list is valid only together with a count of 0: the search loop then never touches the
// pointer and the fallback code is the answer.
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

// Looks for the completion code from front to back and takes the first match, so a code listed
// twice would use its earlier pair. For example, ccInvalidUri with RetrieveImageMap matches at
// index 4 and gives rcRetryLimitFlag + rcInvalidUri, while with SetRemoteConfigMap it runs through
// all seven pairs and gives rcRetryLimitFlag + rcSetRemoteConfigFailed.
[[nodiscard]] TResult MapCompletionCode(const TCompletionCodeMap& map, uint8_t completionCode)
{
    for (size_t index = 0; index < map.count; ++index) {
        if (map.entries[index].completionCode == completionCode) {
            return rcRetryLimitFlag + map.entries[index].baseCode;
        }
    }
    // The flag is added on this path too, so callers can recognise an exhausted retry whether or
    // not the code was listed.
    return rcRetryLimitFlag + map.otherCode;
}
