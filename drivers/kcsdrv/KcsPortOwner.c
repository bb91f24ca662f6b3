/* Reads a listing of claimed I/O port ranges line by line; a line that
   does not parse is skipped. */
#include "KcsPortOwner.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* NextLine(const char* text)
{
    const char* end = strchr(text, '\n');
    return end ? end + 1 : text + strlen(text);
}

/* One "start-end : name" line; 1 when it claims port. */
static int LineClaims(const char* line, const char* lineEnd, unsigned port, char* owner, size_t ownerSize)
{
    char* after = NULL;
    const unsigned long start = strtoul(line, &after, 16);
    if (after == line || *after != '-') return 0;
    const char* endText = after + 1;
    const unsigned long end = strtoul(endText, &after, 16);
    if (after == endText || port < start || port > end) return 0;
    const char* name = strstr(after, " : ");
    if (!name || name >= lineEnd) return 0;
    name += 3;
    size_t length = (size_t)(lineEnd - name);
    while (length > 0 && (name[length - 1] == '\n' || name[length - 1] == '\r' || name[length - 1] == ' ')) --length;
    if (length == 0 || ownerSize == 0) return 0;
    if (length >= ownerSize) length = ownerSize - 1;
    memcpy(owner, name, length);
    owner[length] = '\0';
    return 1;
}

int KcsFindPortOwner(const char* listing, unsigned port, char* owner, size_t ownerSize)
{
    int found = 0;
    for (const char* line = listing; line && *line; line = NextLine(line)) {
        const char* start = line + strspn(line, " \t");
        /* Nested ranges come later and name the more precise claimer. */
        if (LineClaims(start, NextLine(line), port, owner, ownerSize)) found = 1;
    }
    return found;
}

int KcsKernelDriverHoldsPort(const char* listing, unsigned port, char* owner, size_t ownerSize)
{
    return KcsFindPortOwner(listing, port, owner, ownerSize) && strncmp(owner, "ipmi", 4) == 0;
}
