/* Writes operator notes of a transport library to standard error, behind
   the library's environment variable. */
#include "DriverNote.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char lastNote[512];

int DriverNotesWanted(const char* variable)
{
    const char* value = getenv(variable);
    return value != NULL && value[0] != '\0' && strcmp(value, "0") != 0;
}

void DriverNote(const char* variable, const char* library, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(lastNote, sizeof lastNote, format, arguments);
    va_end(arguments);
    if (!DriverNotesWanted(variable)) return;
    fprintf(stderr, "%s: %s\n", library, lastNote);
    fflush(stderr);
}

int32_t DriverLastNote(char* text, uint32_t capacity)
{
    if (text == NULL || capacity == 0) return 0;
    size_t length = strlen(lastNote);
    if (length > capacity - 1) length = capacity - 1;
    memcpy(text, lastNote, length);
    text[length] = '\0';
    return (int32_t)length;
}

void DriverForgetNote(void)
{
    lastNote[0] = '\0';
}
