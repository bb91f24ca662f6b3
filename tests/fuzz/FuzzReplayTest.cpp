// Every input that ever crashed a fuzz target (fuzz/crashers/<name>/) and
// every seed of its corpus (fuzz/corpus/<name>/) fed to the target's body,
// as an ordinary test: a broken invariant ends the test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"
#include "SimFuzzTargets.h"

namespace {

struct TFuzzTarget {
    const char* name;
    int (*body)(const uint8_t*, size_t);
};

const TFuzzTarget Targets[] = {
    {"configfile", FuzzConfigFile},
    {"mainflow", FuzzMainFlow},
    {"remoteuri", FuzzRemoteUri},
    {"imagevalidation", FuzzImageValidation},
    {"transportresponse", FuzzTransportResponse},
    {"simrequests", FuzzSimRequests},
};

// Feeds every file of the folder to the body; how many there were.
size_t ReplayFolder(const TFuzzTarget& target, const std::string& folder)
{
    std::error_code failure;
    if (!std::filesystem::is_directory(folder, failure)) return 0;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
        if (!entry.is_regular_file(failure)) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(target.body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++count;
    }
    return count;
}

} // namespace

TEST(FuzzReplay, CrashersAndSeedsRunCleanThroughTheirTargets)
{
    for (const TFuzzTarget& target : Targets) {
        const std::string root = std::string(TARVIK_SOURCE_DIR) + "/fuzz/";
        ReplayFolder(target, root + "crashers/" + target.name);
        const size_t seeds = ReplayFolder(target, root + "corpus/" + target.name);
        EXPECT_GT(seeds, 0u) << target.name << " has a seed corpus";
    }
}

TEST(FuzzReplay, EmptyAndTinyInputsRunClean)
{
    const uint8_t bytes[] = {0xFF, 0x00, 0x01, 0x80, 0x7F, 0x0A};
    for (const TFuzzTarget& target : Targets) {
        for (size_t size = 0; size <= sizeof bytes; ++size) EXPECT_EQ(target.body(bytes, size), 0) << target.name;
    }
}
