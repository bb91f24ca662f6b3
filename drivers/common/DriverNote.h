/* Notes for the operator from inside a transport library: why it did not
   open, why a request failed. They go to standard error only when the
   library's own environment variable is set, so a normal run stays quiet. */
#ifndef TARVIK_DRIVER_NOTE_H
#define TARVIK_DRIVER_NOTE_H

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

#ifdef __cplusplus
}
#endif

#endif
