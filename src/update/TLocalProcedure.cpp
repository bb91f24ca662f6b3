// The steps of the usb and kcs update types: the entry with the image
// checks, the idle check, the opening, the delivery, the start of flashing
// and the reset with the version check.
#include "update/TLocalProcedure.h"

#include "base/TextValues.h"
#include "commands/TFirmwareCommands.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "output/VersionTables.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"
#include "update/FlashStart.h"
#include "update/TTargetDevices.h"
#include "update/UpdateOpening.h"

namespace {

// Takes a usb or kcs attempt from the entry checks to the version check after the reset; the kcs
// flag changes the messages, while the delivery object does the type's own transfer. Enter chooses
// the device and image record, and Prepare derives from them the validated source, the sizes and
// the command form that the later steps rely on. Open stores the task id which Deliver and
// StartFlashing pass back to the BMC. The steps return a TStepOutcome that tells the run whether
// to go on, repeat or give up, and whether a cancel is needed.
const char* const EntryErrorConfiguration = "\n   Error on entry of firmware update (configuration handler error). \n";
const char* const EntryErrorTargetDevice = "\n   Error on entry of firmware update (target device handler error). \n";
const char* const EntryErrorImageFile =
    "\n   Error on entry of firmware update (firmware image file handler error). \n";
const char* const EntryErrorImageHeader =
    "\n   Error on entry of firmware update (firmware image file header buffer error). \n";

// The message for a missing piece of the input; nullptr when all is there.
const char* FindMissingInput(const char* name, const TImageRecord* image, const TUpdateObjects& objects)
{
    // The first missing piece decides the message. The null test on the image also protects
    // CheckAttemptInput, which reads its file name afterwards.
    if (IsEmptyText(name)) return "\n   Error on starting to do firmware update (target device name buffer error). \n";
    if (!image) return "\n   Error on starting to do firmware update (firmware image file header buffer error). \n";
    if (!objects.scratchpad) return "\n   Error on starting to do firmware update (write firmware handler error). \n";
    if (!objects.settings) return "\n   Error on starting to do firmware update (config handler error). \n";
    return nullptr;
}

TStepOutcome EntryEnds(TResult result)
{
    // No update has been opened at this point, so no cancel is asked for.
    return StepGivesUp(result, "the entry checks ended the update", false);
}

} // namespace

TResult CheckAttemptInput(const char* name, const TImageRecord* image, const TUpdateObjects& objects)
{
    if (!gMessenger) return rcInternalError;
    if (const char* missing = FindMissingInput(name, image, objects)) {
        gMessenger->Print(levelDetail, "%s", missing);
        return rcInternalError;
    }
    if (image->fileName.empty()) {
        gMessenger->Print(levelDetail,
                          "\n   Error on starting to do firmware update (firmware image filename buffer error). \n");
        return rcFileNotFound;
    }
    return rcSuccess;
}

TStepOutcome TLocalProcedure::Enter()
{
    // Cleared first so that a failed entry cannot leave the choice of an earlier one behind.
    device = nullptr;
    image = nullptr;
    const TResult result = CheckEntry();
    // Success without an image is the revision mode: the versions were shown and the run ends here
    // with rcSuccess, before any update step.
    if (result != rcSuccess || !image) return EntryEnds(result);
    return StepDone();
}

const char* TLocalProcedure::DeviceName() const
{
    return device ? device->name : nullptr;
}

// Sets device and image as its very last act, so they are either both chosen or both still null.
// The tables are printed along the way, which lets the user see the versions even when the update
// is then refused.
TResult TLocalProcedure::CheckEntry()
{
    const TUpdateObjects& objects = steps.Objects();
    TTargetDevices* devices = objects.devices;
    TFirmwareImage* file = objects.image;
    if (!gMessenger) return rcInternalError;
    const char* missing = !objects.settings ? EntryErrorConfiguration
                          : !devices        ? EntryErrorTargetDevice
                          : !file           ? EntryErrorImageFile
                                            : nullptr;
    if (missing) {
        gMessenger->Print(levelDetail, "%s", missing);
        return rcInternalError;
    }
    gMessenger->Print(levelNormal, kcs ? "\nUpdate firmware from KCS\n" : "\nUpdate firmware from USB device\n");

    // The result is held back until the records are known to exist, because the revision display
    // and the matching below need them. Without records the caller gets rcFileNotFound, whatever
    // validation returned.
    const TResult validation = file->ReadAndValidate();
    if (!file->GetRecords()) {
        gMessenger->Print(levelDetail, "%s", EntryErrorImageHeader);
        return rcFileNotFound;
    }
    TDeviceRecord* found = devices->GetDevice(0);
    if (validation != rcSuccess) {
        file->ShowRevisions(found);
        gMessenger->Print(levelError, "%s", file->GetErrorText());
        return validation;
    }
    const TResult match = devices->MatchImageType(found, file->GetRecords(), file->GetValidCount());
    if (match == rcDeviceNotFound) {
        if (!kcs) ShowRevisionTable(found, file->GetCurrentRecord());
        gMessenger->Print(levelError, "\r   %s is not present!! \n", found ? found->name : "");
        return rcDeviceNotFound;
    }
    if (match != rcSuccess) {
        // An empty record stands in for the image, so the table can still show the device's
        // versions when nothing matches.
        const TImageRecord noImage;
        ShowRevisionTable(found, &noImage);
        gMessenger->Print(levelError, "\r   No suitable image!! \n");
        return match;
    }
    // The file may hold several records; the one named by the device's imageIndex has to be
    // selected before GetCurrentRecord is asked for it.
    file->SelectRecord(found->imageIndex);
    TImageRecord* selected = file->GetCurrentRecord();
    ShowRevisionTable(found, selected);
    gMessenger->Print(levelError, "%s", file->GetErrorText());
    if (gMessenger->IsRevisionMode()) return rcSuccess; // show only, send nothing

    const TResult permission = devices->CheckUpdatePermission(found, selected);
    if (permission != rcSuccess) return permission;
    device = found;
    image = selected;
    return rcSuccess;
}

TStepOutcome TLocalProcedure::Prepare(TAttemptState& state)
{
    if (!gMessenger) return StepGivesUp(rcInternalError, "no messenger", false);
    TResult result = CheckAttemptInput(DeviceName(), image, steps.Objects());
    if (result != rcSuccess) return StepGivesUp(result, "the attempt's input is incomplete", false);
    // The transfer reads the file validation read, never the name again.
    validated = steps.Objects().image->ValidatedImageOf(image);
    if (!validated) {
        gMessenger->Print(levelDetail,
                          "\n   Error on starting to do firmware update (firmware image file header buffer error). \n");
        return StepGivesUp(rcInternalError, "the validated image is missing", false);
    }
    // Fixes the command form for the whole attempt: Open, Deliver and StartFlashing all branch on
    // this value and must agree.
    state.version = steps.Objects().settings->CommandVersionSet() ? 1 : 0;
    // A validated image is below 4 GiB; the BMC's size fields are 32-bit.
    const uint32_t fileSize = static_cast<uint32_t>(image->fileSize);
    // Both sizes are rounded down and then given a margin. An image of 33000000 bytes gives 31 + 1
    // = 32 for sizeMB and 32226 + 100 = 32326 for sizeKB.
    size.sizeMB = static_cast<uint8_t>((fileSize >> 20) + 1);
    size.sizeKB = (fileSize >> 10) + 100;

    // Asked before the delivery is prepared, so a busy BMC leaves nothing to release. The outcome
    // requests no cancel, as that could end an update which this attempt did not open.
    result = steps.CheckUpdateIdle();
    if (result != rcSuccess) return StepGivesUp(result, "an update is already in progress on the BMC", false);
    result = delivery.Prepare();
    if (result != rcSuccess) {
        // A failed Prepare may have done part of its work, and the delivery expects one Release
        // after every Prepare. After a successful one, the release is left to the end of the
        // attempt.
        delivery.Release();
        return StepGivesUp(result, "the image delivery could not be prepared", false);
    }
    return StepDone();
}

TStepOutcome TLocalProcedure::Open(TAttemptState& state)
{
    // Restarted right before the command, so that SettleOpening judges the answers to this opening
    // and not those to the idle check.
    steps.Commands().StartAnswerHistory();
    // The integrated command fills in the task id; with Phase 1 it keeps the 0 set by
    // StartAttempt.
    const TResult result = state.version ? steps.InitiateUpdate(1, size, &state.taskId) : steps.RunPhaseOne(size);
    return SettleOpening(steps.Commands(), result, state.version ? rcInitRemoteFailed : rcPhaseOneFailed);
}

TStepOutcome TLocalProcedure::Deliver(TAttemptState& state)
{
    const TResult result = delivery.Deliver(state.version, state.taskId, *validated);
    // What reached the BMC is not what was validated: another attempt would
    // send the same, so the update is cancelled and not repeated.
    if (result == rcErrorInFile) return StepGivesUp(result, "the image changed since it was validated", true);
    return StepFrom(result, "the image did not reach the BMC");
}

TStepOutcome TLocalProcedure::StartFlashing(TAttemptState& state)
{
    // A fresh history again: JudgeFlashStart must weigh the answers to the start command alone,
    // not those from the transfer.
    steps.Commands().StartAnswerHistory();
    const TResult result = state.version ? steps.RunUpdateFirmware(1, state.taskId) : steps.RunPhaseThree();
    return JudgeFlashStart(steps.Commands(), result);
}

// Relies on Prepare and Open having succeeded, since it uses the chosen image and the retry
// permission given at the opening. None of its outcomes asks for a cancel, because that belongs to
// the time before flashing.
TStepOutcome TLocalProcedure::Finish(TAttemptState& state)
{
    const TResult result = ending.RebootAndVerify(&state.device, image, delivery.SecondResetAllowed());
    if (result == rcSuccess) {
        gMessenger->Print(levelNormal, "\n   Firmware update successful \n");
        return StepDone(false);
    }
    // RebootAndVerify forbade a retry where one must not follow; a BMC that
    // came back with the old version is flashed again.
    if (!state.retry.retryAllowed) return StepGivesUp(result, "the BMC did not come back with its versions", false);
    return StepFailed(result, "the BMC does not run the image's version", false);
}
