#include "TKcsPortsSimulator.h"

#include "support/ProcessRunner.h"

bool TKcsPortsSimulator::Start(const std::vector<std::string>& extra, std::string& error)
{
    std::vector<std::string> arguments = {"--socket",
                                          folder.File("sim.sock"),
                                          "--pid-file",
                                          folder.File("sim.pid"),
                                          "--trace-file",
                                          folder.File("trace.txt"),
                                          "--ready-time-ms",
                                          "200",
                                          "--flash-time-ms",
                                          "1000",
                                          "--reset-time-ms",
                                          "1000",
                                          "--firmware-version",
                                          "1.0.0",
                                          "--kcs-ports",
                                          "127.0.0.1:0",
                                          "--kcs-ports-port-file",
                                          folder.File("kcs.port")};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return simulator.Start(BuildPath("sim/bin/bmcsim"), arguments, folder.File("sim.pid"), folder.File("sim.log"), 5000,
                           error);
}

std::string TKcsPortsSimulator::Endpoint() const
{
    std::string port = ReadTextFile(folder.File("kcs.port"));
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
    return "127.0.0.1:" + port;
}

size_t TKcsPortsSimulator::Served(const std::string& command) const
{
    return CountServedRequests(folder.File("trace.txt"), command);
}
