// Reads the simulator's RMCP+ user file.
#include "TLanUsers.h"
#include "RakpMessages.h"

#include <fstream>
#include <sstream>

// Keeps the accounts in the order read: Load splits a line at white space and passes the two words
// to Add, and Find compares whole names byte for byte. A line that Load refuses ends the reading,
// with the accounts above it already added.
bool TLanUsers::Load(const std::string& path, std::string& error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read user file " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        std::istringstream words(line);
        std::string name, password, extra;
        words >> name;
        if (name.empty() || name[0] == '#') continue;
        words >> password >> extra;
        if (!extra.empty() || name.size() > rmcp::MaximumUserName || password.size() > rmcp::MaximumPasswordKey) {
            error = path + ":" + std::to_string(number) + ": want \"name password\" (16 and 20 bytes at most)";
            return false;
        }
        Add(name, password);
    }
    return true;
}

void TLanUsers::Add(const std::string& name, const std::string& password)
{
    users.push_back(TLanUser{name, TBytes(password.begin(), password.end())});
}

// The pointer goes into the vector, so a later Add can invalidate it; of two equal names the first
// wins.
const TLanUser* TLanUsers::Find(const TBytes& name) const
{
    for (const TLanUser& user : users)
        if (TBytes(user.name.begin(), user.name.end()) == name) return &user;
    return nullptr;
}
