// The RMCP+ pieces against peers nobody here wrote: ipmitool and freeipmi's
// ipmi-raw as clients of bmcsim for every suite they carry, the LAN library
// as a client of OpenIPMI's ipmi_sim, the library's entry points, and the
// program's remote update over RMCP+ through the BMC's reset. Each case has
// a loopback address of its own, so the cases run side by side.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>

#include "LanPeers.h"
#include "ServerFixtures.h"
#include "TLanSession.h"
#include "support/ProcessRunner.h"
#include "transport/TransportAbi.h"

namespace {

std::string SuiteAddress(int network, int suite)
{
    return "127.0." + std::to_string(network) + "." + std::to_string(suite);
}

TProcessResult RunTool(const std::string& program, const std::vector<std::string>& arguments, int timeoutSeconds = 30)
{
    TProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.timeoutSeconds = timeoutSeconds;
    return RunProcess(request);
}

std::string ProgramOnPath(const std::string& name)
{
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"})
        if (ProgramAvailable(std::string(folder) + name)) return std::string(folder) + name;
    return name;
}

class IpmitoolClient : public ::testing::TestWithParam<int> {};

// ipmitool asserts on MD5-128 integrity (suites 11 and 12) in its own code;
// freeipmi covers those below.
TEST_P(IpmitoolClient, GetsDeviceIdAndFirmwareVersion)
{
    if (!ProgramAvailable("ipmitool")) GTEST_SKIP() << "ipmitool is not installed";
    TLanSimulator bmc(SuiteAddress(12, GetParam()));
    ASSERT_TRUE(bmc.Start());
    const std::vector<std::string> login = {"-I", "lanplus",
                                            "-H", bmc.Address(),
                                            "-U", LanUser,
                                            "-f", bmc.PasswordFile(),
                                            "-C", std::to_string(GetParam())};
    std::vector<std::string> raw = login;
    raw.insert(raw.end(), {"raw", "0x08", "0x13", "0x00"});
    const TProcessResult version = RunTool(ProgramOnPath("ipmitool"), raw);
    EXPECT_EQ(version.exitCode, 0) << version.output << version.error;
    EXPECT_EQ(version.output, " 01 00 00 00\n") << version.error;
    std::vector<std::string> info = login;
    info.insert(info.end(), {"mc", "info"});
    const TProcessResult device = RunTool(ProgramOnPath("ipmitool"), info);
    EXPECT_EQ(device.exitCode, 0) << device.error;
    EXPECT_NE(device.output.find("Device ID                 : 32"), std::string::npos) << device.output;
    EXPECT_NE(device.output.find("IPMI Version              : 2.0"), std::string::npos) << device.output;
}

INSTANTIATE_TEST_SUITE_P(Suites, IpmitoolClient, ::testing::Values(1, 2, 3, 6, 7, 8, 15, 16, 17));

TEST(IpmitoolClient, WrongPasswordIsRefused)
{
    if (!ProgramAvailable("ipmitool")) GTEST_SKIP() << "ipmitool is not installed";
    TLanSimulator bmc(SuiteAddress(15, 1));
    ASSERT_TRUE(bmc.Start());
    WriteTextFile(bmc.Folder().File("wrong"), "not-the-password");
    const TProcessResult result =
        RunTool(ProgramOnPath("ipmitool"), {"-I", "lanplus", "-H", bmc.Address(), "-U", LanUser, "-f",
                                            bmc.Folder().File("wrong"), "-C", "3", "raw", "0x08", "0x13", "0x00"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.output.find(" 01 00 00 00"), std::string::npos) << result.output;
}

TEST(IpmitoolClient, SuiteZeroIsRefusedByDefault)
{
    if (!ProgramAvailable("ipmitool")) GTEST_SKIP() << "ipmitool is not installed";
    TLanSimulator bmc(SuiteAddress(15, 5));
    ASSERT_TRUE(bmc.Start());
    const TProcessResult result =
        RunTool(ProgramOnPath("ipmitool"), {"-I", "lanplus", "-H", bmc.Address(), "-U", LanUser, "-f",
                                            bmc.PasswordFile(), "-C", "0", "raw", "0x08", "0x13", "0x00"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.output.find(" 01 00 00 00"), std::string::npos) << result.output;
}

class FreeipmiClient : public ::testing::TestWithParam<int> {};

TEST_P(FreeipmiClient, ReadsTheFirmwareVersion)
{
    if (!ProgramAvailable("ipmi-raw")) GTEST_SKIP() << "freeipmi-tools is not installed";
    TLanSimulator bmc(SuiteAddress(13, GetParam()));
    ASSERT_TRUE(bmc.Start());
    const std::string configuration = bmc.Folder().File("freeipmi.conf");
    WriteTextFile(configuration, std::string("username ") + LanUser + "\npassword " + LanPassword + "\n");
    const TProcessResult result =
        RunTool(ProgramOnPath("ipmi-raw"), {"--config-file=" + configuration, "-D", "LAN_2_0", "-h", bmc.Address(),
                                            "-I", std::to_string(GetParam()), "0x00", "0x08", "0x13", "0x00"});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(result.output, "rcvd: 13 00 01 00 00 00 \n") << result.error;
}

INSTANTIATE_TEST_SUITE_P(Suites, FreeipmiClient, ::testing::Values(1, 2, 3, 6, 7, 8, 11, 12, 15, 16, 17));

TEST(FreeipmiClient, WrongPasswordIsRefused)
{
    if (!ProgramAvailable("ipmi-raw")) GTEST_SKIP() << "freeipmi-tools is not installed";
    TLanSimulator bmc(SuiteAddress(15, 2));
    ASSERT_TRUE(bmc.Start());
    const std::string configuration = bmc.Folder().File("freeipmi.conf");
    WriteTextFile(configuration, std::string("username ") + LanUser + "\npassword wrong-password\n");
    const TProcessResult result =
        RunTool(ProgramOnPath("ipmi-raw"), {"--config-file=" + configuration, "-D", "LAN_2_0", "-h", bmc.Address(),
                                            "-I", "3", "0x00", "0x08", "0x13", "0x00"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE((result.output + result.error).find("password invalid"), std::string::npos)
        << result.output << result.error;
}

class IpmiSimServer : public ::testing::TestWithParam<int> {};

TEST_P(IpmiSimServer, AnswersGetDeviceIdThroughTheLibrary)
{
    if (!ProgramAvailable("ipmi_sim")) GTEST_SKIP() << "openipmi is not installed";
    TIpmiSim bmc(SuiteAddress(14, GetParam()));
    ASSERT_TRUE(bmc.Start());
    TLanParameters parameters;
    parameters.userName = LanUser;
    parameters.password.assign(LanPassword, LanPassword + std::strlen(LanPassword));
    parameters.address = bmc.Address();
    ASSERT_TRUE(SuiteNumbersOf(static_cast<uint8_t>(GetParam()), parameters.auth, parameters.integrity,
                               parameters.confidentiality));
    parameters.attemptTimeoutMs = 300;
    parameters.attempts = 10; // ipmi_sim takes a moment to bind its port
    TLanSession session;
    std::string reason;
    ASSERT_TRUE(session.Open(parameters, reason)) << reason;
    TLanAnswer answer;
    ASSERT_TRUE(session.Request(0x06 << 2, 0x01, nullptr, 0, answer, reason)) << reason;
    EXPECT_EQ(answer.completionCode, 0);
    ASSERT_GE(answer.data.size(), 11u);
    EXPECT_EQ(answer.data[4], 0x02) << "IPMI version 2.0";
    EXPECT_EQ(answer.data[1], 0x03) << "device revision of the emulator's command file";
    session.Close();
}

INSTANTIATE_TEST_SUITE_P(Suites, IpmiSimServer, ::testing::Values(1, 2, 3, 6, 11));

// The library as the program loads it: its entry points and the reason of
// a refused open.
TEST(LanLibrary, EntryPointsCarryARequestAndExplainARefusal)
{
    TLanSimulator bmc(SuiteAddress(15, 3));
    ASSERT_TRUE(bmc.Start());
    void* library = ::dlopen(BuildPath("Bindery/LanDrv/liblandrv.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto open = reinterpret_cast<TLanOpenEntry>(::dlsym(library, "LanDrvOpen"));
    auto close = reinterpret_cast<TLanCloseEntry>(::dlsym(library, "LanDrvClose"));
    auto request = reinterpret_cast<TLanRequestEntry>(::dlsym(library, "LanDrvRequest"));
    auto lastError = reinterpret_cast<int32_t (*)(char*, uint32_t)>(::dlsym(library, "LanDrvLastError"));
    ASSERT_TRUE(open && close && request && lastError);

    SessionParameters record{};
    std::memcpy(record.userName, LanUser, std::strlen(LanUser));
    std::memcpy(record.password, LanPassword, std::strlen(LanPassword));
    std::memcpy(record.address, bmc.Address().data(), bmc.Address().size());
    record.authenticationAlgorithm = 3;
    record.integrityAlgorithm = 4;
    record.confidentialityAlgorithm = 1;
    record.port[0] = 623 & 0xFF;
    record.port[1] = 623 >> 8;
    const int32_t handle = open(&record);
    ASSERT_NE(handle, 0);
    uint8_t code = 0;
    uint8_t response[TARVIK_RESPONSE_CAPACITY];
    uint16_t length = TARVIK_RESPONSE_CAPACITY;
    const uint8_t selector = 1;
    EXPECT_EQ(request(handle, 0x20, 0x13, &selector, 1, &code, response, &length), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(length, 8u) << "boot loader versions";
    EXPECT_NE(request(handle + 1, 0x20, 0x13, &selector, 1, &code, response, &length), 0) << "unknown handle";
    close(handle);
    EXPECT_NE(request(handle, 0x20, 0x13, &selector, 1, &code, response, &length), 0) << "closed handle";

    record.confidentialityAlgorithm = 2; // xRC4-128: suite 18
    EXPECT_EQ(open(&record), 0);
    char reason[200] = {};
    EXPECT_GT(lastError(reason, sizeof reason), 0);
    EXPECT_NE(std::string(reason).find("xRC4"), std::string::npos) << reason;
    EXPECT_EQ(std::string(reason).find(LanPassword), std::string::npos);
    ::dlclose(library);
}

TEST(LanLibrary, CarriesIpv6Loopback)
{
    TLanSimulator bmc("::1");
    ASSERT_TRUE(bmc.Start({"--lan", "[::1]:623"}));
    TLanParameters parameters;
    parameters.userName = LanUser;
    parameters.password.assign(LanPassword, LanPassword + std::strlen(LanPassword));
    parameters.address = "::1";
    ASSERT_TRUE(SuiteNumbersOf(17, parameters.auth, parameters.integrity, parameters.confidentiality));
    TLanSession session;
    std::string reason;
    ASSERT_TRUE(session.Open(parameters, reason)) << reason;
    TLanAnswer answer;
    const uint8_t selector = 0;
    ASSERT_TRUE(session.Request(0x20, 0x13, &selector, 1, answer, reason)) << reason;
    EXPECT_EQ(answer.completionCode, 0);
}

// The program's remote update over RMCP+, with one session slot on the BMC:
// a revision display first (its session must be closed at its end, or the
// update could not log in), then the update through the reset, the BMC's
// silence and the library's new session.
TEST(RemoteUpdateOverLan, EndsWithFirmwareUpdateSuccessful)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::http, reason)) GTEST_SKIP() << reason;
    TLanSimulator bmc(SuiteAddress(15, 4));
    ASSERT_TRUE(bmc.Start({"--lan-slots", "1"}));
    const TTemporaryFolder& folder = bmc.Folder();
    MakeFolders(folder.File("bin"));
    MakeFolders(folder.File("served"));
    std::filesystem::create_directory_symlink(BuildPath("Bindery"), folder.File("Bindery"));
    const TProcessResult image =
        RunTool(BuildPath("bin/tarvikimg"),
                {"-o", folder.File("served/fw.bin"), "--fw-version", "2.5.7", "--partition", "size=60000,seed=7"});
    ASSERT_EQ(image.exitCode, 0) << image.error;
    WriteTextFile(folder.File("bin/tarvik.cfg"), "FwRebootWaitingTime = 6\nFwUpdateWaitingTime = 20\n"
                                                 "IPMICommandRetry = 1\nFirmwareUpdateRetry = 1\n");
    TTestServerSettings settings;
    settings.kind = TTestServerKind::http;
    settings.folder = folder.File("served");
    TTestServer server;
    ASSERT_TRUE(server.Start(settings, reason)) << reason;

    TProcessRequest request;
    request.program = BuildPath("bin/tarvikw32");
    request.workingDirectory = folder.File("bin");
    request.timeoutSeconds = 90;
    const std::vector<std::string> lan = {"-n", "-H=" + bmc.Address(), "-U=" + std::string(LanUser),
                                          "-P=" + std::string(LanPassword), "-C=3"};
    request.arguments = {"-r", "-mode=remote", "-uri=" + server.Uri("/fw.bin")};
    request.arguments.insert(request.arguments.end(), lan.begin(), lan.end());
    const TProcessResult display = RunProcess(request);
    EXPECT_EQ(display.exitCode, 0) << display.output << display.error;

    request.arguments = {"-mode=remote", "-uri=" + server.Uri("/fw.bin"), "-F"};
    request.arguments.insert(request.arguments.end(), lan.begin(), lan.end());
    const TProcessResult update = RunProcess(request);
    EXPECT_EQ(update.exitCode, 0) << update.output << update.error;
    EXPECT_NE(update.output.find("\r\n   Firmware update successful \n"), std::string::npos) << update.output;
    char row[96];
    snprintf(row, sizeof row, "   %-28s%-16s\n", "Firmware Version", "2.5");
    EXPECT_NE(update.output.find(row), std::string::npos) << update.output;
    const std::string trace = ReadTextFile(folder.File("trace.txt"));
    const size_t reset = trace.find(" B8 CC ");
    ASSERT_NE(reset, std::string::npos) << trace;
    EXPECT_NE(trace.find(" 20 13 00 -> 00 02050007", reset), std::string::npos)
        << "the new firmware read after the reset";
}

} // namespace

namespace {

struct TRefusedRun {
    std::string user;
    std::string password;
    const char* suite;
    const char* reason;
};

// The library's reason for a refused open reaches the user as a detail
// message (with -debugmsg), and the run ends with "Failed to Load Library".
TEST(ProgramOverLan, RefusedOpenShowsTheLibrarysReasonAsDetail)
{
    TLanSimulator bmc(SuiteAddress(15, 6));
    ASSERT_TRUE(bmc.Start());
    MakeFolders(bmc.Folder().File("bin"));
    std::filesystem::create_directory_symlink(BuildPath("Bindery"), bmc.Folder().File("Bindery"));
    const TRefusedRun runs[] = {
        {LanUser, LanPassword, "4", "   RMCP+ session not opened: the cipher suite needs xRC4"},
        {LanUser, LanPassword, "0", "   RMCP+ session not opened: the cipher suite logs in without a password check"},
        {LanUser, "wrong-password", "3", "   RMCP+ session not opened: the password does not match"},
        {"a-user-of-17-chrs", LanPassword, "3",
         "   RMCP+ session not opened: the user name is longer than the 16 bytes"},
    };
    for (const TRefusedRun& run : runs) {
        for (bool detail : {true, false}) {
            TProcessRequest request;
            request.program = BuildPath("bin/tarvikw32");
            request.workingDirectory = bmc.Folder().File("bin");
            request.arguments = {"-r",
                                 "-mode=remote",
                                 "-uri=http://127.0.0.1/fw.bin",
                                 "-n",
                                 "-H=" + bmc.Address(),
                                 "-U=" + run.user,
                                 "-P=" + run.password,
                                 std::string("-C=") + run.suite};
            if (detail) request.arguments.push_back("-debugmsg");
            const TProcessResult result = RunProcess(request);
            EXPECT_EQ(result.exitCode, 13) << result.output << result.error;
            const std::string all = result.output + result.error;
            EXPECT_EQ(all.find(run.reason) != std::string::npos, detail) << run.suite << " " << run.user << "\n" << all;
            EXPECT_EQ(all.find(run.password), std::string::npos) << "the password is never shown";
        }
    }
}

} // namespace
