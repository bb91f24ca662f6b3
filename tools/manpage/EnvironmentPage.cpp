// The variables the program and its libraries read, with what each does;
// those meant for tests only say so.
#include "EnvironmentPage.h"

#include <cstdio>

namespace {

struct TVariable {
    const char* names; // roff: one name, or several joined by .BR
    const char* text;
};

const TVariable Variables[] = {
    {".B TARVIK_RESULT_FILE",
     "A file name: every run ends by writing one JSON object there (replacing the file at once, readable by its "
     "owner only): \\fBresult\\fR (the whole result code, flags included), \\fBbase\\fR, \\fBflags\\fR, "
     "\\fBtext\\fR (the final report's lines), \\fBreason\\fR (the reason printed before them, empty on "
     "success), \\fBtype\\fR, \\fBinterface\\fR, \\fBaddress\\fR, "
     "\\fBversion_before\\fR, \\fBversion_after\\fR, \\fBimage_version\\fR (major.minor.revision, or null when not "
     "read), \\fBstarted\\fR, \\fBduration_s\\fR and \\fBflashed\\fR (true once the BMC took the command that "
     "starts flashing). Meant for scripts that need more than the 8 bits of an exit status. Only a regular file "
     "is replaced: a folder, FIFO, device, socket or symbolic link there is left as it is. A file that cannot be "
     "written gives a detail line and changes nothing else."},
    {".BR TARVIK_SYSDRV_DEBUG \", \" TARVIK_KCSDRV_DEBUG \", \" TARVIK_LANDRV_DEBUG",
     "Set to 1: the library (the kernel's IPMI device, direct KCS port access, RMCP+) writes why an open or a "
     "request failed to standard error. The program shows why the open failed anyway, right before its final "
     "report."},
    {".B TARVIK_LANDRV_PORT", "Another UDP port than 623 for RMCP+ (1 to 65535; other values are ignored)."},
    {".B TARVIK_LANDRV_TIMEOUT_MS", "The wait for one RMCP+ answer in milliseconds (10 to 60000, default 1000)."},
    {".B TARVIK_LANDRV_ATTEMPTS", "Sends of one RMCP+ request (1 to 20, default 4)."},
    {".B TARVIK_LANDRV_DEADLINE_MS",
     "The longest one RMCP+ request may take with all its sends, in milliseconds (10 to 600000; by default twice "
     "the sends at their full wait)."},
    {".B TARVIK_SYSROOT",
     "For tests only: the folder under which a usb update reads the mount table, sysfs and udev's records "
     "instead of /."},
    {".B TARVIK_INSTRUMENTATION",
     "For tests only, and read by the Windows program only: a file describing the machine's disks, which answers "
     "the scratchpad search's questions in place of WMI."},
};

} // namespace

void PrintEnvironment()
{
    printf(".SH ENVIRONMENT\n");
    for (const TVariable& variable : Variables) printf(".TP\n%s\n%s\n", variable.names, variable.text);
}
