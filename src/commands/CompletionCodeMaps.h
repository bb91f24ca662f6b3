// The completion-code maps of the commands: which base result code a final
// completion code stands for after every attempt of a command failed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/ResultCodes.h"

struct TCompletionCodeEntry {
    uint8_t completionCode;
    TResult baseCode;
};

struct TCompletionCodeMap {
    const TCompletionCodeEntry* entries;
    size_t count;
    TResult otherCode; // for a completion code not in the list
};

extern const TCompletionCodeMap PhaseOneMap;
extern const TCompletionCodeMap PhaseTwoMap;
extern const TCompletionCodeMap PhaseTwoDataMap;
extern const TCompletionCodeMap PhaseThreeMap;
extern const TCompletionCodeMap GetUpdateStatusMap;
extern const TCompletionCodeMap GetFirmwareVersionMap;
extern const TCompletionCodeMap SetImageStatusMap;
extern const TCompletionCodeMap GracefulResetMap;
extern const TCompletionCodeMap CancelUpdateMap;
extern const TCompletionCodeMap InitRemoteUpdateMap;
extern const TCompletionCodeMap SetRemoteConfigMap;
extern const TCompletionCodeMap RetrieveImageMap;
extern const TCompletionCodeMap UpdateFirmwareMap;
extern const TCompletionCodeMap GetUpdateTimeoutMap;
extern const TCompletionCodeMap SetUpdateTimeoutMap;

// rcRetryLimitFlag + the base code the map gives for the completion code.
[[nodiscard]] TResult MapCompletionCode(const TCompletionCodeMap& map, uint8_t completionCode);
