// TRemoteProcedure: the steps of the remote update type. The BMC fetches
// the image itself from the URI it is given and flashes it; the program
// drives the commands, optionally resets the BMC and shows its versions.
#pragma once
#include "update/TAttemptEnding.h"
#include "update/TUpdateProcedure.h"
#include "update/TUpdateSteps.h"

class TRemoteProcedure : public TUpdateProcedure {
public:
    // steps and ending must outlive the procedure.
    TRemoteProcedure(TUpdateSteps& steps, TAttemptEnding& ending) : steps(steps), ending(ending) {}

    [[nodiscard]] TStepOutcome Enter() override;
    const char* DeviceName() const override;
    [[nodiscard]] TStepOutcome Prepare(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome Open(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome Deliver(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome StartFlashing(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome Finish(TAttemptState& state) override;
    void Release() override {}
    bool SecondResetAllowed() const override { return false; }

private:
    // Retrieve Firmware Image, then the transfer polled to 100 percent.
    [[nodiscard]] TResult RetrieveRemoteImage(uint8_t version, uint8_t taskId);
    // The optional reset and the wait for the BMC; presumed tells a reset
    // whose answer was lost.
    [[nodiscard]] TResult RebootWhenAsked(TAttemptState& state, bool& presumed);

    TUpdateSteps& steps;
    TAttemptEnding& ending;
    const TDeviceRecord* device = nullptr;
};
