// The RMCP+ fuzzers' kept crashing inputs and their seed corpus, replayed
// through the same entry functions in the ordinary build (with the
// sanitizers of the CI's second pass, a crash or overflow fails here).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "RmcpFuzzEntries.h"

namespace {

size_t ReplayFolder(const std::filesystem::path& folder, int (*entry)(const uint8_t*, size_t))
{
    size_t replayed = 0;
    if (!std::filesystem::exists(folder)) return 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (!file.is_regular_file() || file.path().filename().string()[0] == '.') continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0) << file.path();
        ++replayed;
    }
    return replayed;
}

struct TFuzzer {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

class FuzzInputs : public ::testing::TestWithParam<TFuzzer> {};

TEST_P(FuzzInputs, ReplayWithoutFault)
{
    const std::filesystem::path root = std::filesystem::path(TARVIK_FUZZ_FOLDER);
    EXPECT_GT(ReplayFolder(root / "corpus" / GetParam().name, GetParam().entry), 0u) << "seed corpus is missing";
    ReplayFolder(root / "crashers" / GetParam().name, GetParam().entry);
}

INSTANTIATE_TEST_SUITE_P(Rmcp, FuzzInputs,
                         ::testing::Values(TFuzzer{"rmcp_client", FuzzRmcpClient},
                                           TFuzzer{"rmcp_server", FuzzRmcpServer}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
