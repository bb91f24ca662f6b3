// TUpdateProcedure: the steps by which one update type differs from the
// others. The update run calls them in one fixed order and alone decides
// what follows each outcome; the kcs, usb and remote types implement them.
#pragma once
#include "update/TAttemptState.h"
#include "update/TStepOutcome.h"

class TUpdateProcedure {
public:
    virtual ~TUpdateProcedure() = default;

    // The checks before any attempt (objects, image, versions, permission).
    // A step that does not succeed ends the run with its result; afterGiveUp
    // with rcSuccess ends it successfully without an attempt (revision mode).
    [[nodiscard]] virtual TStepOutcome Enter() = 0;
    // The display name of the device the attempts update.
    virtual const char* DeviceName() const = 0;
    // What an attempt needs before the update is opened. A failure ends the
    // attempt with its result: nothing to cancel, no retry, no release.
    [[nodiscard]] virtual TStepOutcome Prepare(TAttemptState& state) = 0;
    // Opens the update on the BMC.
    [[nodiscard]] virtual TStepOutcome Open(TAttemptState& state) = 0;
    // Brings the image to the BMC, or has the BMC fetch it.
    [[nodiscard]] virtual TStepOutcome Deliver(TAttemptState& state) = 0;
    // Sends the command that starts flashing and says what the BMC does.
    [[nodiscard]] virtual TStepOutcome StartFlashing(TAttemptState& state) = 0;
    // Once flashing is complete: the reset, the wait and the version check.
    [[nodiscard]] virtual TStepOutcome Finish(TAttemptState& state) = 0;
    // Called once after every successful Prepare, whatever followed it.
    virtual void Release() = 0;
    // Whether a BMC that does not come back after the reset gets a second
    // reset before the attempt fails.
    virtual bool SecondResetAllowed() const = 0;
};
