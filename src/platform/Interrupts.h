// The operator's interrupt: Ctrl-C, a termination or hang-up signal, or a
// console that closes. The handler only counts; the update loops look at the
// count between requests and decide what the interrupt means at that point.
#pragma once
#include <cstdint>

// Counts interrupts from 0 instead of letting them end the process.
void InstallInterruptHandler();
// Interrupts end the process again, as they do by default; the count is 0.
void RemoveInterruptHandler();
// Interrupts since the handler was installed.
uint32_t InterruptCount();
// What the handler does with one interrupt (also for tests).
void NoteInterrupt();
