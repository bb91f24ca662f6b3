// The direct KCS library on the simulated register pair after a failed
// request: a command that changes the BMC whose request was written whole is
// not written again, inside the library or by the program's retries, and
// the library says it may have reached the BMC; a read is still recovered
// and written again; a request cut in its write phase never reached it.
#if !defined(_WIN32) // loads the library with dlopen
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "InProcessTransport.h"
#include "KcsFixtures.h"
#include "KcsPort.h"
#include "LoadedLibrary.h"
#include "base/InterfaceKind.h"

namespace {

using TKind = TKcsFaultKind;

struct TLibraryFateCase {
    const char* name;
    uint8_t netFnLun;
    uint8_t command;
    TKcsBytes data;
    TKcsFault fault;
    bool answered;
    size_t requestsTaken;
    int32_t fate; // RawRequestFate after a failure
    bool usableAfterwards = true;
};

inline void PrintTo(const TLibraryFateCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TKcsBytes UpdateFirmware = {0x01, 0x05};
const TKcsBytes GracefulReset = {0xD9, 0x7E, 0x00, 0x06, 0x43, 0x00};

// Input bytes count the request first, then the READ codes of the read
// phase: Update Firmware's request is 4 bytes, the reset's 8.
const TLibraryFateCase LibraryFateCases[] = {
    {"UpdateFirmwareWhoseAnswerNeverShows", 0x20, 0x20, UpdateFirmware, MakeFault(TKind::outputNeverSet, 0, 1), false,
     1, TARVIK_FATE_MAY_HAVE_REACHED},
    {"GracefulResetWhoseReadPhaseFails", 0xB8, 0xCC, GracefulReset, MakeFault(TKind::errorState, 9, 1, 0x80), false, 1,
     TARVIK_FATE_MAY_HAVE_REACHED},
    {"UpdateFirmwareCutInItsWritePhase", 0x20, 0x20, UpdateFirmware, MakeFault(TKind::inputStuck, 1, 1), false, 0,
     TARVIK_FATE_NOT_DELIVERED, false},
    {"UpdateFirmwareRefusedMidWriteIsWrittenAgain", 0x20, 0x20, UpdateFirmware,
     MakeFault(TKind::errorState, 1, 1, 0x06), true, 1, 0},
    {"VersionReadWhoseAnswerNeverShowsIsWrittenAgain",
     0x20,
     0x13,
     {0x00},
     MakeFault(TKind::outputNeverSet, 0, 1),
     true,
     2,
     0},
};

class KcsDrvFate : public ::testing::TestWithParam<TLibraryFateCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.Complete()) << dlerror();
        usePorts = library.Entry<TKcsUsePortsEntry>(KCS_USE_PORTS_ENTRY);
        fate = library.Entry<TRequestFateEntry>("RawRequestFate");
        ASSERT_NE(usePorts, nullptr);
        ASSERT_NE(fate, nullptr);
        usePorts(&kcs.ports.Ports());
    }
    void TearDown() override
    {
        if (handle != 0) library.close(handle);
        usePorts(nullptr);
    }

    TLoadedLibrary library{BinderyLibrary("QeltDrv", "libkcsdrv.so")};
    TKcsUsePortsEntry usePorts = nullptr;
    TRequestFateEntry fate = nullptr;
    TPatternResponder responder;
    TSimulatedKcs kcs{responder};
    int32_t handle = 0;
};

} // namespace

TEST_P(KcsDrvFate, ACommandWrittenWholeIsNotWrittenAgain)
{
    const TLibraryFateCase& row = GetParam();
    handle = library.open();
    ASSERT_NE(handle, 0);
    kcs.bmc.Inject(row.fault);
    uint8_t completionCode = 0;
    TKcsBytes response;
    const int32_t status =
        RequestThrough(library, handle, row.netFnLun, row.command, row.data, completionCode, response);
    EXPECT_EQ(status == 0, row.answered) << status;
    EXPECT_EQ(kcs.bmc.Requests().size(), row.requestsTaken);
    if (!row.answered) {
        EXPECT_EQ(fate(handle), row.fate);
    }
    // The interface is usable again, and an answered request leaves the
    // fate of the last failed one as it was.
    if (!row.usableAfterwards) return;
    EXPECT_EQ(RequestThrough(library, handle, 0x20, 0x13, {0x00}, completionCode, response), 0);
    if (!row.answered) {
        EXPECT_EQ(fate(handle), row.fate);
    }
}

INSTANTIATE_TEST_SUITE_P(SimulatedRegisters, KcsDrvFate, ::testing::ValuesIn(LibraryFateCases),
                         [](const ::testing::TestParamInfo<TLibraryFateCase>& info) { return info.param.name; });

namespace {

struct TProgramFateCase {
    const char* name;
    uint8_t netFnLun;
    uint8_t command;
    TKcsBytes data;
    bool changesBmc;
    size_t requestsTaken; // over all of SendRequest's attempts
};

inline void PrintTo(const TProgramFateCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// Every answer of the BMC stays hidden; four retries are allowed. A read is
// written twice per attempt (the library's own recovery), five attempts.
const TProgramFateCase ProgramFateCases[] = {
    {"UpdateFirmwareGoesOutOnce", 0x20, 0x20, UpdateFirmware, true, 1},
    {"StatusReadIsRetried", 0x20, 0x12, {0x01}, false, 10},
};

class KcsDrvProgramFate : public ::testing::TestWithParam<TProgramFateCase> {};

} // namespace

// The program's transport over the library it loads from its Bindery, as
// with -kcsdriver=qeltipmi: a lost answer to a command that changes the
// BMC ends the request at once.
TEST_P(KcsDrvProgramFate, ALostAnswerEndsACommandThatChangesTheBmc)
{
    const TProgramFateCase& row = GetParam();
    TInProcessTransport program("QeltDrv", "libkcsdrv.so");
    ASSERT_TRUE(program.ObjectsReady());
    TPatternResponder responder;
    TSimulatedKcs kcs(responder);
    kcs.bmc.Inject(MakeFault(TKind::outputNeverSet, 0, 0));
    // The transport loads this same file; the registers go in before its open.
    TLoadedLibrary library(program.LibraryPath());
    ASSERT_TRUE(library.Complete()) << dlerror();
    const auto usePorts = library.Entry<TKcsUsePortsEntry>(KCS_USE_PORTS_ENTRY);
    ASSERT_NE(usePorts, nullptr);
    usePorts(&kcs.ports.Ports());
    TIpmiRequest request;
    EXPECT_EQ(program.Send(interfaceKcsMaker, row.netFnLun, row.command, row.data, row.changesBmc, request),
              rcRetryLimitFlag);
    EXPECT_EQ(kcs.bmc.Requests().size(), row.requestsTaken);
    EXPECT_EQ(request.fate, TRequestFate::mayHaveExecuted);
    usePorts(nullptr);
}

INSTANTIATE_TEST_SUITE_P(SimulatedRegisters, KcsDrvProgramFate, ::testing::ValuesIn(ProgramFateCases),
                         [](const ::testing::TestParamInfo<TProgramFateCase>& info) { return info.param.name; });

#endif
