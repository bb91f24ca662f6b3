// The program's fixed texts as a user sees them: banner, version text,
// usage, the normal help lines and the "Try" line. Shared by the tests
// that compare whole outputs.
#pragma once
#include <string>

namespace expected {

const std::string Rule(78, '-');
const std::string Banner =
    "\n" + Rule + "\n" + std::string(23, ' ') + "Velmora Firmware Update Utility\n" + Rule + "\n";
const std::string VersionText = Banner + "Version:  1.8.11\n";
const std::string TryLine = "\n   Try tarvikw32 -h for more information.\n";

const std::string Usage = "\nUsage:\n"
                          "   tarvikw32 -r [Options]\n"
                          "or tarvikw32 -mode=usb|kcs -i=filename [Options]\n"
                          "or tarvikw32 -mode=remote -uri=URI [-n[=lanplus]] [Options]\n";

// The 51 lines of the normal help (three of them begin with an empty line).
const std::string NormalHelpLines = std::string(R"HELP(
 General Options:
   -r, -revision       Display revision information of firmware and image file.
   -c, -clear          Clear private storage after firmware update.
   -h, -help           Display command line options and usages.
   -l, -log=filename   Output messages are also logged into specified filename.
   -q, -quiet          Quiet mode. Don't display any message except for errors.
   -v, -version        Display version information of this utility.
   -cfg=path           Assign the path of general configuration file.
                       The default file name is tarvik.cfg.
   -cmdver=version     Use integrated remote firmware update commands.
                       Currently, the only valid version number is 1.
   -debugmsg           Turn on verbose mode for debug messages output.
   -kcsdriver=driver   Set the KCS driver interface to be used. Values can be:
                       QeltIPMI - Use the Qeltron IPMI KCS driver interface.
                       MSIPMI - Use the Microsoft IPMI KCS driver interface.
                       If this option is not specified, default is MSIPMI.
   -mode=type          Specify the type of firmware update.
                       usb    - Local firmware update in USB mode.
                       kcs    - Local firmware update in KCS-only mode.
                       remote - Remote firmware update.

 Options for Local Firmware Update (needs KCS interface):
   -d                  Restrict firmware update to only a downgraded version.
   -f, -force          Force update and bypass image version checking.
   -i, -input=filename Local filename for local firmware update.
   -t, -test=y|n       Select whether or not to verify firmware image header.
                       If not specified: 
                       when doing firmware update, default is 'y';
                       when not doing firmware update, default is 'n'.

 Options for Remote Firmware Update (needs KCS or RMCP+ interface):
   -uri=URI            URI for firmware update to retrieve update image file
                       via particular protocol (tftp/ftp/http) and location.
                       When specified without -n, use in-band to issue the
                       firmware update request for this URI info, and will be
                       preceded by -i if both are specified.
   -F                  Force to reboot BMC upon firmware update completion.
   -D=time             Delay time before initiate file transfer connection for
                       tftp/ftp/http modes
   -I=time             Retry interval between each attempt for tftp/ftp/http
                       modes.
   -R=count            Retry count for tftp/ftp/http modes.
   -T                  Continuous transfer will be performed on every retry
                       attempt.

 Options for Remote Firmware Update (needs RMCP+ interface):
   -n[=lanplus]        Remote firmware update mode when specified,
                       otherwise Local firmware update mode. 
                       'lanplus' means RMCP+ interface.
                       Default to 'lanplus'.
   -H=IP               BMC IP to which firmware update requests are sent to.
   -U=username         BMC user name to login with.
   -P=password         BMC user password to login with.
   -C=value            Cipher Suite ID.
)HELP")
                                        .substr(1);

const std::string AdvancedLine = "   -advhelp            Display advanced options help.\n";
const std::string NormalHelp = Usage + "\nOptions:" + "\n" + NormalHelpLines;
const std::string AdvancedHelp =
    Usage + "\nOptions:" + "\n   === help normal ===\n" + NormalHelpLines + "   === help advanced ===\n" + AdvancedLine;

inline std::string ErrorLines(const std::string& kind, const std::string& named)
{
    return "\nError! " + kind + ": " + named + "\n" + TryLine;
}

} // namespace expected
