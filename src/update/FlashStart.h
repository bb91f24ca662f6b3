// Starting the flash and polling it to 100 percent, the same for every
// update type once its own start command has been sent.
#pragma once
#include "base/ResultCodes.h"
#include "update/TStepOutcome.h"
#include "update/TUpdateSteps.h"

class TFirmwareCommands;

// What the start command's result (sent after StartAnswerHistory) says
// about flashing; a failed start is checked against the BMC's status, read
// through commands.
[[nodiscard]] TStepOutcome JudgeFlashStart(TFirmwareCommands& commands, TResult startResult);
// Polls the BMC's flash progress until 100 percent.
[[nodiscard]] TStepOutcome PollFlashToCompletion(TUpdateSteps& steps);
