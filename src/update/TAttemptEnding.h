// TAttemptEnding: how an update attempt ends. After flashing: reset the
// BMC, wait until it answers again and check that it runs the image's
// version. After a failure: cancel the update on the BMC (or reset it when
// the cancel is refused) and prepare the next attempt or give up.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"
#include "update/TAttemptState.h"
#include "update/TUpdateObjects.h"
#include "update/TUpdateTimings.h"

struct TDeviceRecord;
struct TImageRecord;

class TAttemptEnding {
public:
    // timings, state and objects must outlive the ending; it reads the state
    // and changes it through the state's own operations.
    TAttemptEnding(const TUpdateTimings& timings, TAttemptState& state, const TUpdateObjects& objects)
        : timings(timings), state(state), objects(objects)
    {
    }
    TAttemptEnding(const TAttemptEnding&) = delete;
    TAttemptEnding& operator=(const TAttemptEnding&) = delete;

    // checkVersion 1: "Checking new firmware version"; 0: "Waiting for BMC
    // to come up". 0, 30 or 542.
    [[nodiscard]] TResult WaitForBmc(uint8_t checkVersion);
    [[nodiscard]] TResult WaitAfterReboot();
    [[nodiscard]] TResult CancelUpdate();
    // The graceful reset. A reset whose answer was lost after it may have
    // reached the BMC counts as sent: it is not sent again, and the caller
    // waits for the BMC as after an answered one; presumed (when given) then
    // becomes true.
    [[nodiscard]] TResult ResetBmc(bool* presumed = nullptr);
    [[nodiscard]] TResult GiveUpUpdate(uint8_t cancelNeeded);
    [[nodiscard]] TResult PrepareRetry(uint8_t cancelNeeded);
    // Once flashing is complete: reset, wait, read and compare the versions
    // into record. The usb attempt allows a second reset.
    [[nodiscard]] TResult RebootAndVerify(TDeviceRecord* record, TImageRecord* image, bool secondResetAllowed);
    // The end of a failed attempt; returns result unchanged.
    [[nodiscard]] TResult EndFailedAttempt(TResult result, uint8_t cancelNeeded);
    // Ends an interrupted attempt: the cancel (before flashing only), no
    // retry and no reset; rcInterrupted.
    [[nodiscard]] TResult EndInterruptedAttempt(uint8_t cancelNeeded);

private:
    void ReportAttemptResult(TResult result);
    const TUpdateTimings& timings;
    TAttemptState& state;
    const TUpdateObjects& objects;
};
