/* Writes operator notes of a transport library to standard error, behind
   the library's environment variable. */
#include "DriverNote.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int DriverNotesWanted(const char* variable)
{
    const char* value = getenv(variable);
    return value != NULL && value[0] != '\0' && strcmp(value, "0") != 0;
}

void DriverNote(const char* variable, const char* library, const char* format, ...)
{
    if (!DriverNotesWanted(variable)) return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    fprintf(stderr, "%s: %s\n", library, text);
    fflush(stderr);
}
