// Writes one of the manual pages tarvikw32(1) and tarvikimg(1) in roff from
// the programs' own tables, so the pages say what the programs do. The
// build runs it with the release date and version.
#include <cstdio>
#include <cstring>

#include "ImageToolPage.h"
#include "ProgramPage.h"

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 5 || !freopen(arguments[2], "w", stdout)) {
        fprintf(stderr, "usage: tarvikmanpage tarvikw32|tarvikimg OUTPUT.1 DATE VERSION\n");
        return 2;
    }
    const char* page = arguments[1];
    const char* date = arguments[3];
    const char* version = arguments[4];
    bool complete = true;
    if (strcmp(page, "tarvikw32") == 0) complete = PrintProgramPage(date, version);
    else if (strcmp(page, "tarvikimg") == 0) PrintImageToolPage(date, version);
    else complete = false;
    if (fclose(stdout) != 0 || !complete) {
        fprintf(stderr, "tarvikmanpage: %s was not written completely\n", arguments[2]);
        remove(arguments[2]);
        return 1;
    }
    return 0;
}
