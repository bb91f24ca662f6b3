// Writes the manual page tarvikw32(1) in roff from the program's own tables:
// the help text, the result-code table and the configuration key table, so
// the page says what the program does. The build runs it; the prose around
// the tables is kept here.
#include <cstdio>
#include <string>

#include "base/ResultCodes.h"
#include "cmdline/HelpText.h"
#include "settings/TConfiguration.h"

namespace {

const size_t DescriptionColumn = 23;

// Roff text: backslashes and dashes written out, no line starting with a
// control character.
std::string Roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \n");
    return text.substr(first, last - first + 1);
}

void PrintHelpRow(const char* text)
{
    const std::string row(text);
    const std::string trimmed = Trim(row);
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
        const std::string option = Trim(row.substr(0, DescriptionColumn));
        const std::string description = row.size() > DescriptionColumn ? Trim(row.substr(DescriptionColumn)) : "";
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

void PrintExitStatus()
{
    printf(".SH EXIT STATUS\n");
    printf("Every run ends with one result code, printed by the final report on standard error (and in the log) "
           "and returned as the exit status. Bits 0 to 7 are the base code, bits 8 to 15 a flag. "
           "A code without a message prints a line of blanks only.\n");
    for (TResult code = 0; code <= rcImageNewer; ++code) {
        const char* message = ResultMessage(code);
        if (!message) continue;
        printf(".TP\n.B %u\n%s\n", code, message[0] ? Roff(message).c_str() : "(no message)");
    }
    printf(".PP\nFlags added to a base code:\n");
    for (TResult flag : {rcRetryLimitFlag, rcTimeoutFlag}) {
        printf(".TP\n.B %u\n%s\n", flag, Roff(ResultMessage(flag) ? ResultMessage(flag) : "").c_str());
    }
    printf(".PP\nOn Windows the exit code is the whole value (280 is \"%s\" with \"%s\"). "
           "POSIX keeps only the low 8 bits of an exit status, so there the flags are dropped (280 exits as 24); "
           "a non\\-zero result whose low 8 bits are 0 exits as 1, never as success. "
           "The final report always names the full result.\n",
           Roff(ResultMessage(rcCopyImageFailed)).c_str(), Roff(ResultMessage(rcRetryLimitFlag)).c_str());
}

void PrintUsageSynopsis()
{
    printf(".SH SYNOPSIS\n");
    printf(".B tarvikw32\n.B \\-r\n.RI [ options ]\n.br\n");
    printf(".B tarvikw32\n.B \\-mode=usb|kcs \\-i=\\fIfilename\\fP\n.RI [ options ]\n.br\n");
    printf(".B tarvikw32\n.B \\-mode=remote \\-uri=\\fIURI\\fP\n.RB [ \\-n [ =lanplus ]]\n.RI [ options ]\n");
}

void PrintProse()
{
    printf(
        ".SH FILES\n"
        ".TP\n.I tarvik.cfg\nThe general configuration file, read from the working folder unless \\fB\\-cfg\\fR "
        "names another.\n"
        ".TP\n.I ../Bindery/\\fR<\\fIFolder\\fR>\\fI/\nThe transport libraries, looked for beside the program's "
        "folder first (links resolved), then against the working folder; then under "
        "\\fI../../../Bindery/all/Bindery/\\fR. The package keeps them in \\fI/usr/lib/tarvikw32/Bindery/\\fR: "
        "\\fISysDrv/libsysdrv.so\\fR (the kernel's IPMI device), \\fIQeltDrv/libkcsdrv.so\\fR "
        "(\\fB\\-kcsdriver=qeltipmi\\fR, direct KCS port access), \\fILanDrv/liblandrv.so\\fR (RMCP+, \\fB\\-n\\fR).\n"
        ".TP\n.I /dev/ipmi0\\fR, \\fI/dev/ipmi/0\\fR, \\fI/dev/ipmidev/0\nThe kernel's IPMI device "
        "(modules \\fBipmi_si\\fR and \\fBipmi_devintf\\fR).\n");
    printf(".SH ENVIRONMENT\n"
           ".TP\n.B TARVIK_SYSROOT\nThe folder under which a usb update reads the mount table, sysfs and udev's "
           "records instead of /.\n"
           ".TP\n.BR TARVIK_SYSDRV_DEBUG \", \" TARVIK_KCSDRV_DEBUG \", \" TARVIK_LANDRV_DEBUG\n"
           "Set to 1: the library writes why an open or a request failed to standard error. With "
           "\\fB\\-debugmsg\\fR the program shows why the open failed anyway.\n"
           ".TP\n.B TARVIK_LANDRV_PORT\nAnother UDP port than 623 for RMCP+.\n"
           ".TP\n.B TARVIK_LANDRV_TIMEOUT_MS\nThe wait for one RMCP+ answer (default 1000).\n"
           ".TP\n.B TARVIK_LANDRV_ATTEMPTS\nSends of one RMCP+ request (default 4).\n");
    printf(".SH EXAMPLES\n"
           "Show the running firmware beside an image, changing nothing:\n.PP\n.EX\n"
           "tarvikw32 \\-r \\-i=fw.bin\n.EE\n.PP\n"
           "A usb update (the default type) through the BMC's virtual scratchpad disk:\n.PP\n.EX\n"
           "tarvikw32 \\-i=fw.bin\n.EE\n.PP\n"
           "A kcs update, the image sent in pieces over KCS, with a log:\n.PP\n.EX\n"
           "tarvikw32 \\-mode=kcs \\-i=fw.bin \\-l=update.log\n.EE\n.PP\n"
           "A remote update in band, the BMC fetching the image itself:\n.PP\n.EX\n"
           "tarvikw32 \\-mode=remote \\-uri=tftp://192.0.2.10/fw.bin\n.EE\n.PP\n"
           "A remote update out of band over RMCP+:\n.PP\n.EX\n"
           "tarvikw32 \\-mode=remote \\-uri=http://192.0.2.10/fw.bin \\-n \\-H=192.0.2.20 \\-U=admin \\-P=secret "
           "\\-C=17\n.EE\n");
}

} // namespace

int main(int argumentCount, char** arguments)
{
    if (argumentCount != 2 || !freopen(arguments[1], "w", stdout)) {
        fprintf(stderr, "usage: tarvikmanpage OUTPUT.1\n");
        return 2;
    }
    printf(".TH TARVIKW32 1 \"\" \"tarvikw32\" \"User Commands\"\n");
    printf(".SH NAME\ntarvikw32 \\- update the firmware of a baseboard management controller over IPMI\n");
    PrintUsageSynopsis();
    printf(".SH DESCRIPTION\n"
           "\\fBtarvikw32\\fR reads the firmware version the BMC runs, checks a firmware image file, decides under "
           "the update policy whether the update may go ahead, moves the image to the BMC (\\fBusb\\fR: onto its "
           "virtual USB disk; \\fBkcs\\fR: in pieces over KCS) or has the BMC fetch it (\\fBremote\\fR), and drives "
           "the BMC's firmware\\-update commands until the new firmware runs. With \\fB\\-debugmsg\\fR it shows "
           "detail messages: the requests, the libraries tried and why they did not load or open, the system's "
           "reason for a failed file.\n");
    PrintOptions();
    PrintConfigurationKeys();
    PrintExitStatus();
    PrintProse();
    return fclose(stdout) == 0 ? 0 : 1;
}
