// The RMCP+ pieces against peers nobody here wrote: ipmitool and freeipmi's
// ipmi-raw as clients of bmcsim for every suite they carry, the LAN library
// as a client of OpenIPMI's ipmi_sim, the library's entry points, and the
// program's remote update over RMCP+ through the BMC's reset. Each case has
// a loopback address of its own, so the cases run side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "LanPeers.h"
#include "ServerFixtures.h"
#include "TLanSession.h"
#include "TUdpRelay.h"
#include "TestAddresses.h"
#include "support/ProcessRunner.h"
#include "contracts/TransportAbi.h"

namespace {

// A loopback address of this run for each case: its group and suite.
std::string SuiteAddress(int group, int suite)
{
    return RunLoopbackAddress(static_cast<uint32_t>((group - 11) * 32 + suite));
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
    // A free port of the simulator's choice: ::1 is one address for every run.
    TLanSimulator bmc("::1");
    const std::string portFile = bmc.Folder().File("lan.port");
    ASSERT_TRUE(bmc.Start({"--lan", "[::1]:0", "--lan-port-file", portFile}));
    const int port = std::atoi(ReadTextFile(portFile).c_str());
    ASSERT_GT(port, 0);
    TLanParameters parameters;
    parameters.port = static_cast<uint16_t>(port);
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

// What a remote update over RMCP+ needs beside the BMC: an image served by
// http, the Bindery and a configuration in the BMC's folder, and the run.
struct TRemoteUpdate {
    TTestServer server;
    std::string uri;
    TProcessRequest request;
};

void PrepareRemoteUpdate(const TLanSimulator& bmc, TRemoteUpdate& update)
{
    const TTemporaryFolder& folder = bmc.Folder();
    MakeFolders(folder.File("bin"));
    MakeFolders(folder.File("served"));
    std::filesystem::create_directory_symlink(TreePathUnderTest("Bindery"), folder.File("Bindery"));
    const TProcessResult image =
        RunTool(BuildPath("bin/tarvikimg"),
                {"-o", folder.File("served/fw.bin"), "--fw-version", "2.5.7", "--partition", "size=60000,seed=7"});
    ASSERT_EQ(image.exitCode, 0) << image.error;
    WriteTextFile(folder.File("bin/tarvik.cfg"), "FwRebootWaitingTime = 6\nFwUpdateWaitingTime = 20\n"
                                                 "IPMICommandRetry = 1\nFirmwareUpdateRetry = 1\n");
    TTestServerSettings settings;
    settings.kind = TTestServerKind::http;
    settings.folder = folder.File("served");
    std::string reason;
    ASSERT_TRUE(update.server.Start(settings, reason)) << reason;
    update.uri = update.server.Uri("/fw.bin");
    update.request.program = ProgramPath();
    update.request.workingDirectory = folder.File("bin");
    update.request.timeoutSeconds = 90;
}

std::vector<std::string> LanOptions(const std::string& address, const char* suite)
{
    return {"-n", "-H=" + address, "-U=" + std::string(LanUser), "-P=" + std::string(LanPassword),
            std::string("-C=") + suite};
}

// The lines of the BMC's trace for one command that it executed (not those
// it only answered again as a repeat, nor those it left unanswered).
size_t ExecutedTimes(const std::string& trace, const char* netFnAndCommand)
{
    size_t count = 0;
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(start, end - start);
        if (line.find(netFnAndCommand) != std::string::npos && line.find(" repeated") == std::string::npos &&
            line.find("-> --") == std::string::npos)
            ++count;
        start = end + 1;
    }
    return count;
}

// The program's revision display over RMCP+ with every cipher suite it
// carries, one session after the other on one BMC: each opens, reads the
// firmware version and closes.
TEST(ProgramOverLan, ReadsTheVersionWithEveryCarriedSuite)
{
    TLanSimulator bmc(SuiteAddress(16, 5));
    ASSERT_TRUE(bmc.Start());
    MakeFolders(bmc.Folder().File("bin"));
    std::filesystem::create_directory_symlink(TreePathUnderTest("Bindery"), bmc.Folder().File("Bindery"));
    for (const char* suite : {"1", "2", "3", "6", "7", "8", "11", "12", "15", "16", "17"}) {
        TProcessRequest request;
        request.program = ProgramPath();
        request.workingDirectory = bmc.Folder().File("bin");
        request.arguments = {"-r", "-mode=remote", "-uri=http://127.0.0.1/fw.bin"};
        const std::vector<std::string> lan = LanOptions(bmc.Address(), suite);
        request.arguments.insert(request.arguments.end(), lan.begin(), lan.end());
        const size_t readsBefore = ExecutedTimes(ReadTextFile(bmc.Folder().File("trace.txt")), " 20 13 ");
        const TProcessResult result = RunProcess(request);
        EXPECT_EQ(result.exitCode, 0) << "suite " << suite << "\n" << result.output << result.error;
        EXPECT_NE(result.output.find("Firmware Version"), std::string::npos) << "suite " << suite << result.output;
        EXPECT_GT(ExecutedTimes(ReadTextFile(bmc.Folder().File("trace.txt")), " 20 13 "), readsBefore)
            << "suite " << suite << ": the version was read over the session";
    }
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
    TRemoteUpdate update;
    ASSERT_NO_FATAL_FAILURE(PrepareRemoteUpdate(bmc, update));
    const std::vector<std::string> lan = LanOptions(bmc.Address(), "3");
    update.request.arguments = {"-r", "-mode=remote", "-uri=" + update.uri};
    update.request.arguments.insert(update.request.arguments.end(), lan.begin(), lan.end());
    const TProcessResult display = RunProcess(update.request);
    EXPECT_EQ(display.exitCode, 0) << display.output << display.error;

    update.request.arguments = {"-mode=remote", "-uri=" + update.uri, "-F"};
    update.request.arguments.insert(update.request.arguments.end(), lan.begin(), lan.end());
    const TProcessResult result = RunProcess(update.request);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_NE(result.output.find("\r\n   Firmware update successful \n"), std::string::npos) << result.output;
    char row[96];
    snprintf(row, sizeof row, "   %-28s%-16s\n", "Firmware Version", "2.5");
    EXPECT_NE(result.output.find(row), std::string::npos) << result.output;
    const std::string trace = ReadTextFile(bmc.Folder().File("trace.txt"));
    const size_t reset = trace.find(" B8 CC ");
    ASSERT_NE(reset, std::string::npos) << trace;
    EXPECT_NE(trace.find(" 20 13 00 -> 00 02050007", reset), std::string::npos)
        << "the new firmware read after the reset";
}

// The answers to Init Remote Firmware Update and to Update Firmware are lost
// once each on the way back (suite 2 carries no confidentiality, so the
// relay can tell the commands apart): the library sends each again in the
// same session, the BMC answers the repeat without executing it twice, and
// the update ends well without a cancel.
TEST(RemoteUpdateOverLan, LostAnswersRunEachCommandOnce)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::http, reason)) GTEST_SKIP() << reason;
    TLanSimulator bmc(SuiteAddress(16, 1));
    ASSERT_TRUE(bmc.Start());
    constexpr int InitRemoteUpdate = 0x17;
    constexpr int UpdateFirmware = 0x20;
    TUdpRelay relay(
        SuiteAddress(16, 2), bmc.Address(), TRelayMode::pass,
        {TAnswerRule{-1, InitRemoteUpdate, TAnswerAction::drop}, TAnswerRule{-1, UpdateFirmware, TAnswerAction::drop}});
    ASSERT_TRUE(relay.Started());
    TRemoteUpdate update;
    ASSERT_NO_FATAL_FAILURE(PrepareRemoteUpdate(bmc, update));
    update.request.arguments = {"-mode=remote", "-uri=" + update.uri, "-F"};
    const std::vector<std::string> lan = LanOptions(SuiteAddress(16, 2), "2");
    update.request.arguments.insert(update.request.arguments.end(), lan.begin(), lan.end());
    update.request.environment = {{"TARVIK_LANDRV_TIMEOUT_MS", "300"}};
    const TProcessResult result = RunProcess(update.request);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_NE(result.output.find("\r\n   Firmware update successful \n"), std::string::npos) << result.output;
    EXPECT_EQ(relay.AnswersTaken(), 2u) << "both answers were lost once";
    const std::string trace = ReadTextFile(bmc.Folder().File("trace.txt"));
    EXPECT_EQ(ExecutedTimes(trace, " 20 17 "), 1u) << trace;
    EXPECT_EQ(ExecutedTimes(trace, " 20 20 "), 1u) << trace;
    EXPECT_EQ(trace.find(" 20 15 "), std::string::npos) << "no Cancel Firmware Update\n" << trace;
}

// The answer to the graceful reset is lost (once, or every time): the BMC
// executed it, the library says so and sends it no more, and the program
// waits for the BMC as after an answered reset. The BMC resets once.
TEST(RemoteUpdateOverLan, ALostResetAnswerResetsTheBmcOnce)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::http, reason)) GTEST_SKIP() << reason;
    const char* const faults[] = {"lose:0x2E:0xCC:1", "lose:0x2E:0xCC:0"};
    uint8_t host = 10;
    for (const char* fault : faults) {
        TLanSimulator bmc(SuiteAddress(16, host++));
        ASSERT_TRUE(bmc.Start({"--fault", fault})) << fault;
        TRemoteUpdate update;
        ASSERT_NO_FATAL_FAILURE(PrepareRemoteUpdate(bmc, update));
        update.request.arguments = {"-mode=remote", "-uri=" + update.uri, "-F"};
        const std::vector<std::string> lan = LanOptions(bmc.Address(), "3");
        update.request.arguments.insert(update.request.arguments.end(), lan.begin(), lan.end());
        update.request.environment = {{"TARVIK_LANDRV_TIMEOUT_MS", "300"}};
        const TProcessResult result = RunProcess(update.request);
        EXPECT_EQ(result.exitCode, 0) << fault << "\n" << result.output << result.error;
        EXPECT_NE(result.output.find("\r\n   Firmware update successful \n"), std::string::npos) << result.output;
        const std::string trace = ReadTextFile(bmc.Folder().File("trace.txt"));
        size_t resets = 0;
        for (size_t at = trace.find(" B8 CC "); at != std::string::npos; at = trace.find(" B8 CC ", at + 1)) {
            const size_t end = trace.find('\n', at);
            if (trace.substr(at, end - at).find(" repeated") == std::string::npos) ++resets;
        }
        EXPECT_EQ(resets, 1u) << fault << "\n" << trace;
    }
}

} // namespace

namespace {

struct TRefusedRun {
    std::string address;
    std::string user;
    std::string password;
    const char* suite;
    const char* reason;
};

// A UDP port on a loopback address that takes every datagram and never
// answers: a BMC that is there but silent. Closed with the object.
class TSilentPort {
public:
    explicit TSilentPort(const std::string& address)
    {
        descriptor = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in where = {};
        where.sin_family = AF_INET;
        where.sin_port = htons(623);
        bound = descriptor >= 0 && inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1 &&
                bind(descriptor, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
    }
    ~TSilentPort()
    {
        if (descriptor >= 0) close(descriptor);
    }
    TSilentPort(const TSilentPort&) = delete;
    TSilentPort& operator=(const TSilentPort&) = delete;
    bool Bound() const { return bound; }

private:
    int descriptor = -1;
    bool bound = false;
};

// Why the session was not opened reaches the operator in every run, not
// only with -debugmsg: once, on the error stream right before "Failed to
// Load Library", in the log and in the result record's reason; with
// -debugmsg the detail line is there as well. The password never shows.
TEST(ProgramOverLan, RefusedOpenSaysWhyWithAndWithoutDebugMessages)
{
    TLanSimulator bmc(SuiteAddress(15, 6));
    ASSERT_TRUE(bmc.Start());
    const std::string silentAddress = SuiteAddress(15, 7);
    TSilentPort silent(silentAddress);
    ASSERT_TRUE(silent.Bound()) << silentAddress;
    MakeFolders(bmc.Folder().File("bin"));
    std::filesystem::create_directory_symlink(TreePathUnderTest("Bindery"), bmc.Folder().File("Bindery"));
    const TRefusedRun runs[] = {
        {bmc.Address(), LanUser, LanPassword, "4", "RMCP+ session not opened: the cipher suite needs xRC4"},
        {bmc.Address(), LanUser, LanPassword, "0",
         "RMCP+ session not opened: the cipher suite logs in without a password check"},
        {bmc.Address(), LanUser, "wrong-password", "3", "RMCP+ session not opened: the password does not match"},
        {bmc.Address(), "a-user-of-17-chrs", LanPassword, "3",
         "RMCP+ session not opened: the user name is longer than the 16 bytes"},
        {silentAddress, LanUser, LanPassword, "3", "RMCP+ session not opened: the BMC did not answer"},
    };
    const std::string report = "   Failed to Load Library\n";
    for (const TRefusedRun& run : runs) {
        for (bool detail : {false, true}) {
            const std::string where = std::string(run.suite) + " " + run.user + " " + run.address;
            const std::string log = bmc.Folder().File("bin/run.log");
            const std::string record = bmc.Folder().File("bin/record.json");
            std::filesystem::remove(record);
            TProcessRequest request;
            request.program = ProgramPath();
            request.workingDirectory = bmc.Folder().File("bin");
            request.arguments = {"-r",
                                 "-mode=remote",
                                 "-uri=http://127.0.0.1/fw.bin",
                                 "-n",
                                 "-H=" + run.address,
                                 "-U=" + run.user,
                                 "-P=" + run.password,
                                 std::string("-C=") + run.suite,
                                 "-l=run.log"};
            if (detail) request.arguments.push_back("-debugmsg");
            // A silent BMC is given up on quickly.
            request.environment = {{"TARVIK_LANDRV_TIMEOUT_MS", "150"},
                                   {"TARVIK_LANDRV_DEADLINE_MS", "600"},
                                   {"TARVIK_RESULT_FILE", ProgramPathAsSeen(record)}};
            const TProcessResult result = RunProcess(request);
            EXPECT_EQ(result.exitCode, 13) << where << result.output << result.error;
            const size_t reasonAt = result.error.find("   " + std::string(run.reason));
            ASSERT_NE(reasonAt, std::string::npos) << where << "\n" << result.error;
            EXPECT_EQ(result.error.find(run.reason, reasonAt + 4), std::string::npos) << where << ": shown once";
            const size_t reportAt = result.error.find('\n', reasonAt) + 1;
            EXPECT_EQ(result.error.substr(reportAt), report) << where << "\n" << result.error;
            EXPECT_EQ(result.output.find(run.reason) != std::string::npos, detail) << where << "\n" << result.output;
            const std::string logText = ReadProgramTextFile(log);
            EXPECT_NE(logText.find("\n   " + std::string(run.reason)), std::string::npos) << where << logText;
            const std::string recordText = FileExists(record) ? ReadTextFile(record) : "";
            EXPECT_NE(recordText.find("\"reason\": \"" + std::string(run.reason)), std::string::npos)
                << where << recordText;
            EXPECT_EQ((result.output + result.error + logText + recordText).find(run.password), std::string::npos)
                << "the password is never shown";
        }
    }
}

} // namespace
