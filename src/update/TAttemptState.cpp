// The writers of an update run's attempt state.
#include "update/TAttemptState.h"

#include <cstring>

// Sets and folds changes into the state that the attempts of one run share. StartRun clears the
// retry record and the interrupt gate, StartAttempt then clears what belongs to a single attempt,
// and Apply takes in a step's outcome. The retry count is left alone by StartAttempt, so it
// carries over between attempts.
void ClearDeviceRecord(TDeviceRecord& record)
{
    record.imageIndex = 0;
    record.deviceId = 0;
    record.state = DeviceAbsent;
    memset(record.name, 0, sizeof record.name);
    record.fwMajor = 0;
    record.fwMinor = 0;
    record.fwRevisionHigh = 0;
    record.fwRevisionLow = 0;
    record.hasBootVersions = 0;
    memset(record.bootMajorVersion, 0, sizeof record.bootMajorVersion);
    memset(record.bootMinorVersion, 0, sizeof record.bootMinorVersion);
}

void TAttemptState::StartRun()
{
    retry = TRetryState();
    interrupts.Reset();
}

void TAttemptState::StartAttempt(const char* deviceName)
{
    retry.retryAllowed = 0;
    cancelNeeded = 1;
    taskId = 0;
    ClearDeviceRecord(device);
    // Copies at most one byte less than the field holds, so the zero left by ClearDeviceRecord
    // terminates a long name.
    if (deviceName) strncpy(device.name, deviceName, sizeof device.name - 1);
    interrupts.SetStage(stageStoppable);
}

void TAttemptState::Apply(const TStepOutcome& outcome)
{
    cancelNeeded = outcome.cancelNeeded ? 1 : 0;
    // Permission can be withdrawn here but not granted; other outcomes leave it as it was.
    if (outcome.next == afterGiveUp) retry.retryAllowed = 0;
}
