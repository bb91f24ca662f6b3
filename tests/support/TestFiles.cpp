// Temporary folders and file helpers for tests.
#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// A folder name nobody else holds: created here, so a second creator fails
// and tries the next name.
std::string MakeUniqueFolder()
{
    // Seeded once per process, so later calls carry on the sequence instead of repeating names.
    static std::mt19937 random(std::random_device{}());
    const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::error_code ignored;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ignored);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "tarvik-test-";
        for (int i = 0; i < 8; ++i) name += letters[random() % 36];
        const std::filesystem::path candidate = base / name;
        std::error_code error;
        // Returns false for a folder that already exists, so a name is accepted only if this call
        // made it.
        if (std::filesystem::create_directory(candidate, error)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ignored);
            // Forward slashes on Windows too, to match the "/" that File() puts before a name.
            return candidate.generic_string();
        }
    }
    // Reached after 100 failed tries; the empty path tells the destructor that there is nothing to
    // remove.
    return "";
}

} // namespace

TTemporaryFolder::TTemporaryFolder() : path(MakeUniqueFolder()) {}

TTemporaryFolder::~TTemporaryFolder()
{
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps Windows from turning each line feed into CR LF, so the file holds exactly
    // the given text.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

void WriteBinaryFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Text mode: a Windows program's CR LF line ends read back as line feeds,
// as on Linux.
std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

void MakeFolders(const std::string& path)
{
    // Folders that already exist are no error, and a real failure is not reported to the caller.
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}

bool MakeFifo(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return false;
#else
    return mkfifo(path.c_str(), 0600) == 0;
#endif
}

size_t CountServedRequests(const std::string& traceFile, const std::string& command)
{
    size_t count = 0;
    std::ifstream trace(traceFile);
    for (std::string line; std::getline(trace, line);) {
        // The spaces on both sides keep "06 01" from matching inside "06 010", and mean that a
        // command at the very start or end of a line is not counted. A line counts once, and a
        // trace file that cannot be opened gives 0.
        if (line.find(" " + command + " ") != std::string::npos) ++count;
    }
    return count;
}
