// Starting the RMCP+ peers of the interoperability tests.
#include "LanPeers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/ProcessRunner.h"

const char* const LanUser = "admin";
const char* const LanPassword = "s3cret-pass";

bool ProgramAvailable(const std::string& program)
{
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/", "/usr/local/bin/"})
        if (::access((std::string(folder) + program).c_str(), X_OK) == 0) return true;
    return false;
}

bool TLanSimulator::Start(const std::vector<std::string>& extra)
{
    WriteTextFile(folder.File("users"), std::string(LanUser) + " " + LanPassword + "\n");
    WriteTextFile(PasswordFile(), LanPassword);
    ::chmod(folder.File("users").c_str(), 0600);
    ::chmod(PasswordFile().c_str(), 0600);
    std::vector<std::string> arguments = {"--socket",        Socket(),
                                          "--pid-file",      folder.File("sim.pid"),
                                          "--trace-file",    folder.File("trace.txt"),
                                          "--lan",           lanAddress,
                                          "--lan-users",     folder.File("users"),
                                          "--ready-time-ms", "200",
                                          "--flash-time-ms", "2000",
                                          "--reset-time-ms", "1000"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::string error;
    const bool started = process.Start(BuildPath("sim/bin/bmcsim"), arguments, folder.File("sim.pid"),
                                       folder.File("sim.log"), 5000, error);
    if (!started) ADD_FAILURE() << "bmcsim: " << error << " " << ReadTextFile(folder.File("sim.log"));
    return started;
}

bool TIpmiSim::Start()
{
    WriteTextFile(folder.File("lan.conf"), "name \"tarviktest\"\n"
                                           "set_working_mc 0x20\n"
                                           "  startlan 1\n"
                                           "    addr " +
                                               lanAddress +
                                               " 623\n"
                                               "    priv_limit admin\n"
                                               "    allowed_auths_callback md5\n"
                                               "    allowed_auths_user md5\n"
                                               "    allowed_auths_operator md5\n"
                                               "    allowed_auths_admin md5\n"
                                               "    guid a123456789abcdefa123456789abcdef\n"
                                               "  endlan\n"
                                               "user 2 true \"" +
                                               std::string(LanUser) + "\" \"" + LanPassword + "\" admin 10 md5\n");
    WriteTextFile(folder.File("bmc.emu"), "mc_setbmc 0x20\n"
                                          "mc_add 0x20 0 no-device-sdrs 0x23 9 8 0x9f 0x1291 0xf02\n"
                                          "mc_enable 0x20\n");
    MakeFolders(folder.File("state"));
    // ipmi_sim writes no pid file; the shell writes its own pid and becomes ipmi_sim.
    const std::string command = "echo $$ > '" + folder.File("sim.pid") + "'; exec ipmi_sim -n -p -c '" +
                                folder.File("lan.conf") + "' -f '" + folder.File("bmc.emu") + "' -s '" +
                                folder.File("state") + "'";
    std::string error;
    const bool started =
        process.Start("/bin/sh", {"-c", command}, folder.File("sim.pid"), folder.File("sim.log"), 5000, error);
    if (!started) ADD_FAILURE() << "ipmi_sim: " << error;
    return started;
}
