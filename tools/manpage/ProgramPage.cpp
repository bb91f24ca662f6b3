// tarvikw32(1): the options from the help table, the keys from the key
// table, the exit status from the result table; the prose around the
// tables is kept here.
#include "ProgramPage.h"

#include <cstdio>
#include <string>

#include "EnvironmentPage.h"
#include "ExitStatusPage.h"
#include "Roff.h"
#include "cmdline/HelpText.h"
#include "settings/TConfiguration.h"

namespace {

const size_t DescriptionColumn = 23;

void PrintHelpRow(const char* text)
{
    const std::string row(text);
    const std::string trimmed = TrimBlanks(row);
    if (trimmed.empty()) return;
    // " General Options:" and "\n Options for ...": a section of options.
    if (row.compare(0, 3, "   ") != 0) {
        std::string heading = trimmed;
        if (!heading.empty() && heading.back() == ':') heading.pop_back();
        printf(".SS %s\n", Roff(heading).c_str());
        return;
    }
    // An option begins in column 3; a continuation line only in the
    // description column.
    if (row.size() > 3 && row[3] != ' ') {
        const std::string option = TrimBlanks(row.substr(0, DescriptionColumn));
        const std::string description = row.size() > DescriptionColumn ? TrimBlanks(row.substr(DescriptionColumn)) : "";
        printf(".TP\n.B %s\n", Roff(option).c_str());
        if (!description.empty()) printf("%s\n", Roff(description).c_str());
        return;
    }
    printf(".br\n%s\n", Roff(trimmed).c_str());
}

void PrintOptions()
{
    printf(".SH OPTIONS\n");
    printf("Options are a dash and a name, matched with case (\\fB\\-f\\fR and \\fB\\-F\\fR differ); "
           "a value follows an equals sign.\n");
    for (int index = 0; HelpTable[index].Text[0] != '\0'; ++index) {
        if (HelpTable[index].Kind == helpNormal) PrintHelpRow(HelpTable[index].Text);
    }
    printf(".SS Advanced options\n");
    for (int index = 0; HelpTable[index].Text[0] != '\0'; ++index) {
        if (HelpTable[index].Kind == helpAdvanced) PrintHelpRow(HelpTable[index].Text);
    }
}

void PrintConfigurationKeys()
{
    printf(".SH CONFIGURATION\n");
    printf("Settings come from the built\\-in defaults, then the general configuration file "
           "(\\fItarvik.cfg\\fR in the working folder, or the file named by \\fB\\-cfg\\fR), then the command line. "
           "Each setting line of the file is \\fIKey\\fR \\fB=\\fR \\fIvalue\\fR, with blanks around the "
           "equals sign; a \\fB#\\fR starts a comment. Keys are matched with case; yes/no and choice values "
           "without. The timing and retry keys are read from the file only. The keys:\n.PP\n.nh\n");
    const TConfiguration configuration;
    const TKeyEntry* keys = configuration.KeyTable();
    for (int index = 0; index < keyCount && keys[index].name[0] != '\0'; ++index) {
        printf("%s\\fB%s\\fR", index == 0 ? "" : ",\n", Roff(keys[index].name).c_str());
    }
    printf(".\n.hy\n.PP\nA commented sample with every key is installed as "
           "\\fI/usr/share/doc/tarvikw32/examples/tarvik.cfg\\fR.\n");
}

void PrintUsageSynopsis()
{
    printf(".SH SYNOPSIS\n");
    printf(".B tarvikw32\n.B \\-r\n.RI [ options ]\n.br\n");
    printf(".B tarvikw32\n.B \\-mode=usb|kcs \\-i=\\fIfilename\\fP\n.RI [ options ]\n.br\n");
    printf(".B tarvikw32\n.B \\-mode=remote \\-uri=\\fIURI\\fP\n.RB [ \\-n [ =lanplus ]]\n.RI [ options ]\n");
}

void PrintDescription()
{
    printf(".SH NAME\ntarvikw32 \\- update the firmware of a baseboard management controller over IPMI\n");
    PrintUsageSynopsis();
    printf(".SH DESCRIPTION\n"
           "\\fBtarvikw32\\fR reads the firmware version the BMC runs, checks a firmware image file, decides under "
           "the update policy whether the update may go ahead, moves the image to the BMC (\\fBusb\\fR: onto its "
           "virtual USB disk; \\fBkcs\\fR: in pieces over KCS) or has the BMC fetch it (\\fBremote\\fR), and drives "
           "the BMC's firmware\\-update commands until the new firmware runs. With \\fB\\-debugmsg\\fR it shows "
           "detail messages: the requests, the libraries tried and why they did not load or open, the system's "
           "reason for a failed file.\n");
}

void PrintFiles()
{
    printf(
        ".SH FILES\n"
        ".TP\n.I tarvik.cfg\nThe general configuration file, read from the working folder unless \\fB\\-cfg\\fR "
        "names another.\n"
        ".TP\n.I ../Bindery/\\fR<\\fIFolder\\fR>\\fI/\nThe transport libraries, looked for beside the program's "
        "folder (links resolved), then under \\fI../../../Bindery/all/Bindery/\\fR from there; never against the "
        "working folder. The package keeps them in \\fI/usr/lib/tarvikw32/Bindery/\\fR: "
        "\\fISysDrv/libsysdrv.so\\fR (the kernel's IPMI device), \\fIQeltDrv/libkcsdrv.so\\fR "
        "(\\fB\\-kcsdriver=qeltipmi\\fR, direct KCS port access), \\fILanDrv/liblandrv.so\\fR (RMCP+, \\fB\\-n\\fR).\n"
        ".TP\n.I /dev/ipmi0\\fR, \\fI/dev/ipmi/0\\fR, \\fI/dev/ipmidev/0\nThe kernel's IPMI device "
        "(modules \\fBipmi_si\\fR and \\fBipmi_devintf\\fR).\n");
}

void PrintSecurity()
{
    printf(".SH SECURITY\n"
           "The BMC password of an out\\-of\\-band run is best kept in a configuration file: \\fBBMCPassword\\fR "
           "(with \\fBBMCUserName\\fR and \\fBBMCIP\\fR) in a file only its owner can read "
           "(\\fBchmod 600\\fR), named with \\fB\\-cfg\\fR:\n.PP\n.EX\n"
           "chmod 600 /root/bmc.cfg   # holds BMCIP, BMCUserName and BMCPassword\n"
           "tarvikw32 \\-mode=remote \\-uri=http://192.0.2.10/fw.bin \\-n \\-cfg=/root/bmc.cfg\n.EE\n.PP\n"
           "A password given with \\fB\\-P\\fR, or inside the \\fB\\-uri\\fR (\\fIftp://user:password@host/\\fR), is "
           "part of the command line, which every local user sees in the process list (\\fBps\\fR, "
           "\\fI/proc/\\fR<\\fIpid\\fR>\\fI/cmdline\\fR) while the program runs, and which the shell may keep in "
           "its history. The program itself never shows a password: the log's first line (the command line) and the "
           "settings dump print \\fB********\\fR in its place, and the result record holds none. The log file "
           "gets the permissions the umask leaves; it names the BMC's address and user, so keep it where others "
           "cannot read it.\n");
}

void PrintSeeAlso()
{
    printf(".SH SEE ALSO\n"
           ".BR tarvikimg (1),\n.BR ipmitool (1),\n.BR modprobe (8)\n.PP\n"
           "\\fI/usr/share/doc/tarvikw32/examples/tarvik.cfg\\fR, the commented sample configuration.\n");
}

void PrintExamples()
{
    printf(".SH EXAMPLES\n"
           "Show the running firmware beside an image, changing nothing:\n.PP\n.EX\n"
           "tarvikw32 \\-r \\-i=fw.bin\n.EE\n.PP\n"
           "A usb update (the default type) through the BMC's virtual scratchpad disk:\n.PP\n.EX\n"
           "tarvikw32 \\-i=fw.bin\n.EE\n.PP\n"
           "A kcs update, the image sent in pieces over KCS, with a log:\n.PP\n.EX\n"
           "tarvikw32 \\-mode=kcs \\-i=fw.bin \\-l=update.log\n.EE\n.PP\n"
           "A remote update in band, the BMC fetching the image itself:\n.PP\n.EX\n"
           "tarvikw32 \\-mode=remote \\-uri=tftp://192.0.2.10/fw.bin\n.EE\n.PP\n"
           "A remote update out of band over RMCP+, the BMC's address, user and password in a file only root can "
           "read (see SECURITY):\n.PP\n.EX\n"
           "tarvikw32 \\-mode=remote \\-uri=http://192.0.2.10/fw.bin \\-n \\-C=17 \\-cfg=/root/bmc.cfg\n.EE\n.PP\n"
           "The same with everything on the command line, the password visible to every local user while it runs:\n"
           ".PP\n.EX\n"
           "tarvikw32 \\-mode=remote \\-uri=http://192.0.2.10/fw.bin \\-n \\-H=192.0.2.20 \\-U=admin \\-P=secret "
           "\\-C=17\n.EE\n");
}

} // namespace

bool PrintProgramPage(const char* date, const char* version)
{
    PrintPageTitle("tarvikw32", date, version);
    PrintDescription();
    PrintOptions();
    PrintConfigurationKeys();
    const bool complete = PrintExitStatus();
    PrintFiles();
    PrintEnvironment();
    PrintSecurity();
    PrintExamples();
    PrintSeeAlso();
    return complete;
}
