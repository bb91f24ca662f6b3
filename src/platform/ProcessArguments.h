// Hiding secrets in the process's own argument vector, so process listings
// do not show a password given on the command line.
#pragma once

// Overwrites the characters of the text in place where the platform shows
// the argument vector to others.
void ConcealArgumentText(char* text);
// The same for the first count characters of the text only.
#include <cstddef>
void ConcealArgumentCharacters(char* text, size_t count);

#include <cstdint>
// The process exit status for a run's 32-bit result. Windows keeps the whole
// value; POSIX keeps only 8 bits, so there a non-zero result never turns
// into a success status (256 would otherwise read as 0).
int PlatformExitCode(uint32_t result);
