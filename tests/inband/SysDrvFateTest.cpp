// The OS-driver library on a scripted kernel device after a failed request:
// what it says became of it (accepted by the driver and unanswered: it may
// have reached the BMC; refused at the send: it cannot have), and the
// program's transport over it, which sends a command that changes the BMC
// once when its answer is lost or the driver answers its own time-out.
#if defined(__linux__) // the library exists where the kernel IPMI device does
#include <gtest/gtest.h>

#include <errno.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "InProcessTransport.h"
#include "LoadedLibrary.h"
#include "TScriptedIpmiDevice.h"
#include "base/InterfaceKind.h"

namespace {

using TBytes = std::vector<uint8_t>;
using TScript = std::function<void(TScriptedIpmiDevice&)>;

struct TLibraryFateCase {
    const char* name;
    TScript script;
    int32_t fate;
};

inline void PrintTo(const TLibraryFateCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TLibraryFateCase LibraryFateCases[] = {
    {"NoAnswerWithinTheWait", [](TScriptedIpmiDevice&) {}, TARVIK_FATE_MAY_HAVE_REACHED},
    {"DeviceGoneWhileWaiting",
     [](TScriptedIpmiDevice& device) {
         device.onSend = [](TScriptedIpmiDevice& self, const TSentIpmiRequest&) { self.gone = true; };
     },
     TARVIK_FATE_MAY_HAVE_REACHED},
    {"DriverRefusesTheRequest", [](TScriptedIpmiDevice& device) { device.sendError = EINVAL; },
     TARVIK_FATE_NOT_DELIVERED},
    {"DeviceGoneAtSend", [](TScriptedIpmiDevice& device) { device.gone = true; }, TARVIK_FATE_NOT_DELIVERED},
};

class SysDrvFate : public ::testing::TestWithParam<TLibraryFateCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(library.Complete()) << dlerror();
        useDevice = library.Entry<TSysUseDeviceEntry>(SYS_USE_DEVICE_ENTRY);
        fate = library.Entry<TRequestFateEntry>("RawRequestFate");
        ASSERT_NE(useDevice, nullptr);
        ASSERT_NE(fate, nullptr);
        table = device.Table();
        useDevice(&table);
    }
    void TearDown() override
    {
        if (handle != 0) library.close(handle);
        useDevice(nullptr);
    }

    TLoadedLibrary library{BinderyLibrary("SysDrv", "libsysdrv.so")};
    TSysUseDeviceEntry useDevice = nullptr;
    TRequestFateEntry fate = nullptr;
    TScriptedIpmiDevice device;
    TSysDevice table{};
    int32_t handle = 0;
};

} // namespace

TEST_P(SysDrvFate, SaysWhetherAFailedRequestCanHaveReachedTheBmc)
{
    const TLibraryFateCase& row = GetParam();
    handle = library.open();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(fate(handle), TARVIK_FATE_UNKNOWN) << "no request has failed yet";
    row.script(device);
    uint8_t completionCode = 0;
    TBytes response;
    EXPECT_NE(RequestThrough(library, handle, 0x20, 0x20, {0x01, 0x05}, completionCode, response), 0);
    EXPECT_EQ(fate(handle), row.fate);
    EXPECT_EQ(fate(handle + 1), TARVIK_FATE_UNKNOWN) << "a handle that is not open";
}

INSTANTIATE_TEST_SUITE_P(ScriptedDevice, SysDrvFate, ::testing::ValuesIn(LibraryFateCases),
                         [](const ::testing::TestParamInfo<TLibraryFateCase>& info) { return info.param.name; });

namespace {

struct TProgramFateCase {
    const char* name;
    TScript script;
    bool changesBmc;
    size_t sends; // over all of SendRequest's attempts
};

inline void PrintTo(const TProgramFateCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// The kernel's own answer when the BMC's did not come within its wait.
TScript DriverTimesOut()
{
    return [](TScriptedIpmiDevice& device) {
        device.onSend = [](TScriptedIpmiDevice& self, const TSentIpmiRequest& request) {
            self.Answer(request, 0xC3, {}, 5000);
        };
    };
}

// Four retries allowed: five sends when nothing stops them.
const TProgramFateCase ProgramFateCases[] = {
    {"LostAnswerToUpdateFirmware", [](TScriptedIpmiDevice&) {}, true, 1},
    {"DriverTimeOutOfUpdateFirmware", DriverTimesOut(), true, 1},
    {"UpdateFirmwareTheDriverRefused", [](TScriptedIpmiDevice& device) { device.sendError = EINVAL; }, true, 0},
    {"LostAnswerToAStatusRead", [](TScriptedIpmiDevice&) {}, false, 5},
    {"DriverTimeOutOfAStatusRead", DriverTimesOut(), false, 5},
};

class SysDrvProgramFate : public ::testing::TestWithParam<TProgramFateCase> {};

} // namespace

// The program's transport loads the library from its Bindery as on a
// server (the default interface); the scripted device goes in before the
// open.
TEST_P(SysDrvProgramFate, ACommandThatChangesTheBmcIsSentOnce)
{
    const TProgramFateCase& row = GetParam();
    TInProcessTransport program("SysDrv", "libsysdrv.so");
    ASSERT_TRUE(program.ObjectsReady());
    TLoadedLibrary library(program.LibraryPath());
    ASSERT_TRUE(library.Complete()) << dlerror();
    const auto useDevice = library.Entry<TSysUseDeviceEntry>(SYS_USE_DEVICE_ENTRY);
    ASSERT_NE(useDevice, nullptr);
    TScriptedIpmiDevice device;
    TSysDevice table = device.Table();
    useDevice(&table);
    row.script(device);
    TIpmiRequest request;
    EXPECT_EQ(program.Send(interfaceKcsDefault, 0x20, row.changesBmc ? 0x20 : 0x12, {0x01}, row.changesBmc, request),
              rcRetryLimitFlag);
    EXPECT_EQ(device.sent.size(), row.sends);
    useDevice(nullptr);
}

INSTANTIATE_TEST_SUITE_P(ScriptedDevice, SysDrvProgramFate, ::testing::ValuesIn(ProgramFateCases),
                         [](const ::testing::TestParamInfo<TProgramFateCase>& info) { return info.param.name; });

#endif
