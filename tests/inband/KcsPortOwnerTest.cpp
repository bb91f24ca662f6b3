// Whether the kernel's own IPMI driver holds the KCS ports, read from a
// listing of claimed I/O port ranges as the kernel shows it: the direct
// KCS library must not drive an interface the kernel drives as well.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "KcsPortOwner.h"

namespace {

struct TOwnerCase {
    const char* name;
    const char* listing;
    bool claimed;      // anybody holds 0xCA2
    const char* owner; // the innermost claimer
    bool kernelDriver; // a kernel IPMI driver holds it
};

inline void PrintTo(const TOwnerCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TOwnerCase OwnerCases[] = {
    {"KernelDriverInsideTheFirmwareReservation",
     "0000-0cf7 : PCI Bus 0000:00\n"
     "  0ca2-0ca2 : IPMI Address 1\n"
     "    0ca2-0ca2 : ipmi_si\n"
     "  0ca3-0ca3 : IPMI Address 2\n"
     "    0ca3-0ca3 : ipmi_si\n"
     "0d00-ffff : PCI Bus 0000:00\n",
     true, "ipmi_si", true},
    {"OnlyTheFirmwareReservation",
     "0000-0cf7 : PCI Bus 0000:00\n  0ca2-0ca2 : IPMI Address 1\n  0ca3-0ca3 : IPMI Address 2\n", true,
     "IPMI Address 1", false},
    {"OneRangeForBothRegisters", "0ca2-0ca3 : ipmi_si\n", true, "ipmi_si", true},
    {"NeighbouringRangesOnly", "0ca0-0ca1 : ipmi_si\n0ca4-0cf7 : other\n", false, "", false},
    {"NobodyAtAll", "0000-001f : dma1\n0020-0021 : pic1\n", false, "", false},
    {"EmptyListing", "", false, "", false},
    {"LinesThatDoNotParse", "garbage\n0ca2 ipmi_si\n-0ca3 : ipmi_si\n0ca2-zz : x\n", false, "", false},
    {"LastLineWithoutLineEnd", "0ca2-0ca3 : ipmi_kcs", true, "ipmi_kcs", true},
    {"LineEndsOfAnotherSystem", "0ca2-0ca3 : ipmi_si\r\n", true, "ipmi_si", true},
};

} // namespace

class KcsPortOwner : public ::testing::TestWithParam<TOwnerCase> {};

TEST_P(KcsPortOwner, FindsTheInnermostClaimerOfTheDataPort)
{
    const TOwnerCase& row = GetParam();
    char owner[64] = "";
    EXPECT_EQ(KcsFindPortOwner(row.listing, 0xCA2, owner, sizeof owner), row.claimed ? 1 : 0);
    if (row.claimed) {
        EXPECT_STREQ(owner, row.owner);
    }
    char again[64] = "";
    EXPECT_EQ(KcsKernelDriverHoldsPort(row.listing, 0xCA2, again, sizeof again), row.kernelDriver ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Listings, KcsPortOwner, ::testing::ValuesIn(OwnerCases),
                         [](const ::testing::TestParamInfo<TOwnerCase>& info) { return info.param.name; });

TEST(KcsPortOwnerName, IsCutToTheBufferAndTerminated)
{
    char owner[5];
    EXPECT_EQ(KcsFindPortOwner("0ca2-0ca3 : ipmi_si_long_name\n", 0xCA2, owner, sizeof owner), 1);
    EXPECT_STREQ(owner, "ipmi");
}
