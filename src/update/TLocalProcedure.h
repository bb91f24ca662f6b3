// TLocalProcedure: the steps of the update types that run on the host, usb
// and kcs: the image is validated and shown, the update opened with Phase 1
// or Init, the image handed over by the type's delivery, flashing started
// with Phase 3 or Update Firmware, and the BMC reset and checked afterwards.
#pragma once
#include <cstdint>

#include "base/ScratchpadSize.h"
#include "update/TAttemptEnding.h"
#include "update/TImageDelivery.h"
#include "update/TUpdateProcedure.h"
#include "update/TUpdateSteps.h"
#include "update/TUpdateTimings.h"

struct TImageRecord;
class TValidatedImage;

class TLocalProcedure : public TUpdateProcedure {
public:
    // kcs: true for the kcs type, false for usb. Everything must outlive
    // the procedure; size receives what the opening request reserves.
    TLocalProcedure(bool kcs, TImageDelivery& delivery, TUpdateSteps& steps, TAttemptEnding& ending,
                    TScratchpadSize& size)
        : kcs(kcs), delivery(delivery), steps(steps), ending(ending), size(size)
    {
    }

    [[nodiscard]] TStepOutcome Enter() override;
    const char* DeviceName() const override;
    [[nodiscard]] TStepOutcome Prepare(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome Open(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome Deliver(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome StartFlashing(TAttemptState& state) override;
    [[nodiscard]] TStepOutcome Finish(TAttemptState& state) override;
    void Release() override { delivery.Release(); }
    bool SecondResetAllowed() const override { return delivery.SecondResetAllowed(); }

private:
    // The checks of the entry: objects present, image read and validated,
    // image matched to the device, version table, permission.
    [[nodiscard]] TResult CheckEntry();

    bool kcs;
    TImageDelivery& delivery;
    TUpdateSteps& steps;
    TAttemptEnding& ending;
    TScratchpadSize& size;
    TDeviceRecord* device = nullptr;
    TImageRecord* image = nullptr;
    TValidatedImage* validated = nullptr;
};

// The checks of a usb or kcs attempt's input: 57 for a missing device name,
// image record, scratchpad or configuration object, 2 for an image without
// a file name, each with its message; 0 when all is there.
[[nodiscard]] TResult CheckAttemptInput(const char* name, const TImageRecord* image, const TUpdateObjects& objects);
