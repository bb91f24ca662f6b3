// The Windows KCS library as built, in a folder of the test's own: without
// a port-I/O library it refuses to open and says where that library goes;
// with the test double of inpout32.dll beside it, the two ports reach the
// simulated registers and a request crosses the whole state machine.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "KcsFixtures.h"
#include "KcsPort.h"
#include "contracts/TransportAbi.h"

namespace {

typedef int32_t (*TLastErrorEntry)(char* text, uint32_t capacity);

// An entry point as a plain pointer, to be cast to its own type.
void* Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}
typedef void(__stdcall* TDoubleUsePortsEntry)(const TKcsPorts* ports);

class KcsDrvWin32Fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
        folder = std::string(temp) + "tarvik-kcsdrv-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), NULL)) << GetLastError();
        const std::string built = std::string(TARVIK_BUILD_DIR) + "/Bindery/QeltDrv/kcsdrv-win32.dll";
        ASSERT_TRUE(CopyFileA(built.c_str(), (folder + "\\kcsdrv-win32.dll").c_str(), TRUE)) << built;
        library = LoadLibraryA((folder + "\\kcsdrv-win32.dll").c_str());
        ASSERT_NE(library, nullptr) << GetLastError();
        open = reinterpret_cast<TRawOpenEntry>(Entry(library, "RawOpen"));
        close = reinterpret_cast<TRawCloseEntry>(Entry(library, "RawClose"));
        request = reinterpret_cast<TRawRequestEntry>(Entry(library, "RawRequest"));
        lastError = reinterpret_cast<TLastErrorEntry>(Entry(library, "KcsDrvLastError"));
        ASSERT_TRUE(open && close && request && lastError);
    }
    void TearDown() override
    {
        if (handle != 0) close(handle);
        if (library) FreeLibrary(library);
        if (portLibrary) {
            reinterpret_cast<TDoubleUsePortsEntry>(Entry(portLibrary, "PortIoDoubleUsePorts"))(nullptr);
            FreeLibrary(portLibrary);
        }
        DeleteFileA((folder + "\\inpout32.dll").c_str());
        DeleteFileA((folder + "\\kcsdrv-win32.dll").c_str());
        RemoveDirectoryA(folder.c_str());
    }

    std::string LastError() const
    {
        char text[512] = {};
        lastError(text, sizeof text);
        return text;
    }

    // The double beside the library, its ports routed to the simulated registers.
    void PutPortLibraryBeside()
    {
        const std::string beside = folder + "\\inpout32.dll";
        ASSERT_TRUE(CopyFileA(TARVIK_PORT_IO_DOUBLE, beside.c_str(), TRUE));
        portLibrary = LoadLibraryA(beside.c_str());
        ASSERT_NE(portLibrary, nullptr);
        const auto usePorts = reinterpret_cast<TDoubleUsePortsEntry>(Entry(portLibrary, "PortIoDoubleUsePorts"));
        ASSERT_NE(usePorts, nullptr);
        usePorts(&kcs.ports.Ports());
    }

    std::string folder;
    HMODULE library = nullptr;
    HMODULE portLibrary = nullptr;
    TRawOpenEntry open = nullptr;
    TRawCloseEntry close = nullptr;
    TRawRequestEntry request = nullptr;
    TLastErrorEntry lastError = nullptr;
    TPatternResponder responder;
    TSimulatedKcs kcs{responder};
    int32_t handle = 0;
};

} // namespace

TEST_F(KcsDrvWin32Fixture, WithoutThePortLibraryOpenRefusesAndSaysWhereItGoes)
{
    EXPECT_EQ(open(), 0);
    const std::string reason = LastError();
    EXPECT_NE(reason.find("inpout32.dll was not found"), std::string::npos) << reason;
    EXPECT_NE(reason.find("QeltDrv"), std::string::npos) << reason;
}

// A copy in the working folder is never loaded: the library runs with the
// administrator's rights, and the working folder is anybody's.
TEST_F(KcsDrvWin32Fixture, APortLibraryInTheWorkingFolderIsNotLoaded)
{
    const std::string working = folder + "\\working";
    ASSERT_TRUE(CreateDirectoryA(working.c_str(), NULL)) << GetLastError();
    const std::string planted = working + "\\inpout32.dll";
    ASSERT_TRUE(CopyFileA(TARVIK_PORT_IO_DOUBLE, planted.c_str(), TRUE));
    char previous[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(working.c_str()));
    const int32_t opened = open();
    const std::string reason = LastError();
    SetCurrentDirectoryA(previous);
    if (opened != 0) close(opened);
    DeleteFileA(planted.c_str());
    RemoveDirectoryA(working.c_str());
    EXPECT_EQ(opened, 0);
    EXPECT_NE(reason.find("inpout32.dll was not found"), std::string::npos) << reason;
}

TEST_F(KcsDrvWin32Fixture, ThePortLibraryBesideCarriesARequestThroughThePorts)
{
    PutPortLibraryBeside();
    handle = open();
    ASSERT_NE(handle, 0) << LastError();
    responder.responseLength = 40;
    responder.completionCode = 0xC1;
    const TKcsBytes data = Pattern(17);
    uint8_t buffer[TARVIK_RESPONSE_CAPACITY] = {};
    uint16_t length = TARVIK_RESPONSE_CAPACITY;
    uint8_t completionCode = 0;
    ASSERT_EQ(
        request(handle, 0x18, 0x01, data.data(), static_cast<uint8_t>(data.size()), &completionCode, buffer, &length),
        0)
        << LastError();
    EXPECT_EQ(completionCode, 0xC1);
    EXPECT_EQ(TKcsBytes(buffer, buffer + length), Pattern(40));
    EXPECT_EQ(close(handle), 0);
    handle = 0;
}

// Nothing routed: the double reads as a floating bus, which the open
// recognises as no interface at the ports.
TEST_F(KcsDrvWin32Fixture, AFloatingBusBehindThePortLibraryIsNoInterface)
{
    PutPortLibraryBeside();
    reinterpret_cast<TDoubleUsePortsEntry>(Entry(portLibrary, "PortIoDoubleUsePorts"))(nullptr);
    EXPECT_EQ(open(), 0);
    EXPECT_NE(LastError().find("reads 0xFF"), std::string::npos) << LastError();
}
#endif
