// tarvikimg(1): the options and their groups from the tool's own table, the
// prose around them kept here.
#include "ImageToolPage.h"

#include <cstdio>
#include <string>

#include "ImageOptionTable.h"
#include "Roff.h"

namespace {

void PrintOption(const TImageOption& option)
{
    std::string head = "\\fB";
    if (option.shortName) head += Roff(option.shortName) + "\\fR, \\fB";
    head += Roff(option.name) + "\\fR";
    if (option.value) head += " \\fI" + Roff(option.value) + "\\fR";
    printf(".TP\n%s\n%s.\n", head.c_str(), Roff(option.text).c_str());
}

void PrintOptions()
{
    printf(".SH OPTIONS\n");
    const char* group = nullptr;
    for (size_t index = 0; index < ImageOptionCount; ++index) {
        const TImageOption& option = ImageOptionTable[index];
        if (option.group != group) {
            group = option.group;
            printf(".SS %s\n", Roff(group).c_str());
        }
        PrintOption(option);
    }
    printf(".PP\n%s\n", Roff(ImageOptionNotes).c_str());
}

} // namespace

void PrintImageToolPage(const char* date, const char* version)
{
    PrintPageTitle("tarvikimg", date, version);
    printf(".SH NAME\ntarvikimg \\- write firmware image files for tarvikw32\n");
    printf(".SH SYNOPSIS\n.B tarvikimg\n.B \\-o\n.I FILE\n.RI [ options ]\n");
    printf(".SH DESCRIPTION\n"
           "\\fBtarvikimg\\fR writes a firmware image file in the format \\fBtarvikw32\\fR(1) reads: the 512\\-byte "
           "header with the versions, the board type and the partition table, then the partitions, with correct "
           "CRC\\-32 values. Every header field can be set, and the damage options break any of them after the "
           "correct values were computed, to try how the program refuses a bad image.\n");
    PrintOptions();
    printf(".SH EXIT STATUS\n"
           ".TP\n.B 0\nThe file was written (or the help shown).\n"
           ".TP\n.B 1\nThe image could not be built or the file not written.\n"
           ".TP\n.B 2\nA usage error: an unknown option, a missing or refused value, no \\fB\\-o\\fR.\n");
    printf(".SH EXAMPLES\n"
           "An image of firmware 2.1.0 with one 64 KiB partition, its header listed:\n.PP\n.EX\n"
           "tarvikimg \\-o fw.bin \\-\\-fw\\-version 2.1.0 \\-\\-partition size=65536,seed=1 \\-\\-print\n.EE\n.PP\n"
           "The same image with a broken partition CRC\\-32, which \\fBtarvikw32 \\-r \\-i=bad.bin\\fR refuses:\n"
           ".PP\n.EX\n"
           "tarvikimg \\-o bad.bin \\-\\-fw\\-version 2.1.0 \\-\\-partition size=65536 \\-\\-bad\\-partition\\-crc 1\n"
           ".EE\n");
    printf(".SH SEE ALSO\n.BR tarvikw32 (1)\n");
}
