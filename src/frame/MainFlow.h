// The main flow of a run: create the process-wide objects, read the
// settings, open the transport, find the BMC, run the chosen update
// procedure, report and clean up. Returns the run's result code.
#pragma once
#include "base/ResultCodes.h"

[[nodiscard]] TResult RunMainFlow(int argumentCount, char** arguments);
