// The operating system's reason for a failed file call, as text for the
// detail messages ("Permission denied", "No space left on device").
#pragma once
#include <string>

// Forgets the last error, so a failure that sets none shows no stale reason.
void ClearSystemError();
// The C runtime's error number of the last failed call; 0 when none was set.
int LastSystemError();
// The system's text for an error number; "" for 0.
std::string SystemReasonText(int errorNumber);
