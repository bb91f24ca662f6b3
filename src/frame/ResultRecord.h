// The result record: with TARVIK_RESULT_FILE set, every run ends by writing
// one JSON object (the whole 32-bit result, its text, the versions before and
// after, whether flashing started) for automation that cannot live with an
// exit status cut to 8 bits. Without the variable nothing is written.
#pragma once
#include <string>

#include "base/ResultCodes.h"

// Notes when the run started, for "started" and "duration_s".
void StartResultRecord();
// The record of the result as the process-wide objects (any of them may be
// missing) describe the run at its end.
std::string ResultRecordText(TResult result);
// Writes the record when TARVIK_RESULT_FILE names a file; a file that cannot
// be written gives a detail line and changes nothing else.
void WriteResultRecord(TResult result);
