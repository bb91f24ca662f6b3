// Large buffers: from 2 MiB on they are a mapping aligned to 2 MiB that the
// kernel takes as eligible for transparent huge pages (where the system
// has them switched on at all); smaller ones are ordinary allocations.
// Every byte asked for is usable, and a buffer can be allocated again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/LargeBuffer.h"

namespace {

const size_t MiB = 1u << 20;

bool HugePagesSwitchedOff()
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.empty() || text.find("[never]") != std::string::npos;
}

// The THPeligible line of the mapping that holds address, or -1.
int HugePageEligibility(const void* address)
{
    std::ifstream maps("/proc/self/smaps");
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(address);
    bool inside = false;
    std::string line;
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= wanted && wanted < end;
            continue;
        }
        if (inside && line.rfind("THPeligible:", 0) == 0) return std::stoi(line.substr(12));
    }
    return -1;
}

} // namespace

TEST(LargeBuffer, HugePageMappingFromTwoMiBOn)
{
    struct Case {
        size_t length;
        bool mapped;
    };
    const Case cases[] = {{1, false},          {2 * MiB - 1, false}, {2 * MiB, true},
                          {2 * MiB + 1, true}, {5 * MiB + 3, true},  {64 * MiB, true}};
    TLargeBuffer buffer;
    for (const Case& row : cases) {
        ASSERT_TRUE(buffer.Allocate(row.length)) << row.length;
        ASSERT_NE(buffer.Data(), nullptr);
        EXPECT_EQ(buffer.Length(), row.length);
        EXPECT_EQ(buffer.IsHugePageMapping(), row.mapped) << row.length;
        std::memset(buffer.Data(), 0xA5, row.length);
        EXPECT_EQ(buffer.Data()[row.length - 1], 0xA5);
        if (!row.mapped) continue;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.Data()) % TLargeBuffer::HugePageLength, 0u) << row.length;
        if (!HugePagesSwitchedOff()) {
            EXPECT_EQ(HugePageEligibility(buffer.Data()), 1) << row.length;
        }
    }
    buffer.Release();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0u);
}
