/* Notes for the operator from inside a transport library: why it did not
   open, why a request failed. They go to standard error only when the
   library's own environment variable is set, so a normal run stays quiet;
   the last one is kept either way for the library's LastError export, which
   the program shows among its detail messages. */
#ifndef TARVIK_DRIVER_NOTE_H
#define TARVIK_DRIVER_NOTE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether variable is set to something other than "" or "0". */
int DriverNotesWanted(const char* variable);
/* "<library>: <text>\n" on standard error when variable is set. */
void DriverNote(const char* variable, const char* library, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/* Copies the last note's text (without the library's name) into text, cut
   to capacity; returns the length written, the terminator not counted. */
int32_t DriverLastNote(char* text, uint32_t capacity);
/* Forgets the last note: an open starts with none. */
void DriverForgetNote(void);

#ifdef __cplusplus
}
#endif

#endif
