// Background RMCP+ peers for the interoperability tests: bmcsim with its LAN
// side, and OpenIPMI's ipmi_sim with a LAN configuration of the tests' own,
// each on a loopback address of its own and stopped by its pid.
#pragma once
#include <string>
#include <vector>

#include "TSimProcess.h"
#include "support/TestFiles.h"

extern const char* const LanUser;
extern const char* const LanPassword;

// Whether a program is installed (on PATH or at an absolute path).
bool ProgramAvailable(const std::string& program);

class TLanSimulator {
public:
    explicit TLanSimulator(std::string address) : lanAddress(std::move(address)) {}
    ~TLanSimulator() { process.Stop(5000); }
    // bmcsim with --lan on the address, a users file, short timings.
    [[nodiscard]] bool Start(const std::vector<std::string>& extra = {});
    const std::string& Address() const { return lanAddress; }
    const TTemporaryFolder& Folder() const { return folder; }
    std::string Socket() const { return folder.File("sim.sock"); }
    std::string PasswordFile() const { return folder.File("password"); }

private:
    std::string lanAddress;
    TTemporaryFolder folder;
    TSimProcess process;
};

class TIpmiSim {
public:
    explicit TIpmiSim(std::string address) : lanAddress(std::move(address)) {}
    ~TIpmiSim() { process.Stop(5000); }
    [[nodiscard]] bool Start();
    const std::string& Address() const { return lanAddress; }

private:
    std::string lanAddress;
    TTemporaryFolder folder;
    TSimProcess process;
};
