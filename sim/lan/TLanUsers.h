// The user accounts the simulated BMC takes over RMCP+: one "name password"
// line each in a file of the tester's (no built-in account exists).
#pragma once
#include "RmcpBytes.h"

#include <string>
#include <vector>

struct TLanUser {
    std::string name;
    TBytes password;
};

class TLanUsers {
public:
    // Blank lines and lines starting with "#" are skipped. False with a
    // reason (line number) for a name over 16 or a password over 20 bytes.
    [[nodiscard]] bool Load(const std::string& path, std::string& error);
    void Add(const std::string& name, const std::string& password);
    const TLanUser* Find(const TBytes& name) const;
    bool Empty() const { return users.empty(); }

private:
    std::vector<TLanUser> users;
};
