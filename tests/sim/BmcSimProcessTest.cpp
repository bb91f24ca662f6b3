// bmcsim and the simulator-backed transport library end to end: a real
// bmcsim on a temporary socket, the library loaded as the program loads it,
// requests through its entry points, the trace file, reset, and stopping.
#if defined(__unix__)
#include "support/ProcessRunner.h"
#include "TSimProcess.h"
#include "support/TestFiles.h"
#include "platform/DynamicLibrary.h"
#include "SimWire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using TRawOpen = int32_t (*)();
using TRawClose = int32_t (*)(int32_t);
using TRawRequest = int32_t (*)(int32_t, uint8_t, uint8_t, const uint8_t*, uint8_t, uint8_t*, uint8_t*, uint16_t*);
using TRawIpmbRequest = int32_t (*)(int32_t, uint8_t, uint8_t, uint8_t, const uint8_t*, uint8_t, uint8_t*, uint8_t*,
                                    uint16_t*);

// What one request brought back. The status starts at -1, so an answer that was never filled in
// counts as failed; WholeUpdateOverTheSocket relies on that to enter its last polling loop. The
// data is filled only when the status is 0.
struct TAnswer {
    int32_t status = -1;
    uint8_t code = 0;
    std::vector<uint8_t> data;
};

// Looks up the library's entry points by name and calls them through plain function pointers. The
// constructor reports nothing: if the library or one symbol is missing, a pointer stays null, so a
// test must see Loaded() return true before it opens or sends. The pointers are valid only while
// this object lives, because the destructor unloads the library.
class TSimDriver {
public:
    TSimDriver()
    {
        library = LoadDynamicLibrary(BuildPath("sim/Bindery/SysDrv/libsysdrv.so").c_str());
        if (library == nullptr) return;
        open = reinterpret_cast<TRawOpen>(FindLibrarySymbol(library, "RawOpen"));
        close = reinterpret_cast<TRawClose>(FindLibrarySymbol(library, "RawClose"));
        request = reinterpret_cast<TRawRequest>(FindLibrarySymbol(library, "RawRequest"));
        ipmb = reinterpret_cast<TRawIpmbRequest>(FindLibrarySymbol(library, "RawIPMBRequest"));
    }
    ~TSimDriver()
    {
        if (library != nullptr) UnloadDynamicLibrary(library);
    }
    bool Loaded() const { return open && close && request && ipmb; }

    // Sends one request to the BMC itself. The request length travels as one byte, so data may
    // hold at most 255 bytes; the longest request in these tests is 180.
    TAnswer Send(int32_t handle, uint8_t netFnLun, uint8_t command, std::vector<uint8_t> data = {})
    {
        TAnswer answer;
        uint8_t response[256];
        // Goes in as the room in the buffer and comes back as the number of bytes answered, which
        // is why it is set anew for each call.
        uint16_t length = sizeof response;
        answer.status = request(handle, netFnLun, command, data.data(), static_cast<uint8_t>(data.size()), &answer.code,
                                response, &length);
        if (answer.status == 0) answer.data.assign(response, response + length);
        return answer;
    }

    // As Send, but with the slave address of the controller on the IPMB that should answer: 0x20
    // reaches the simulated BMC, while 0x22 has nobody behind it.
    TAnswer SendIpmb(int32_t handle, uint8_t slave, uint8_t netFnLun, uint8_t command, std::vector<uint8_t> data = {})
    {
        TAnswer answer;
        uint8_t response[256];
        uint16_t length = sizeof response;
        answer.status = ipmb(handle, slave, netFnLun, command, data.data(), static_cast<uint8_t>(data.size()),
                             &answer.code, response, &length);
        if (answer.status == 0) answer.data.assign(response, response + length);
        return answer;
    }

    TRawOpen open = nullptr;
    TRawClose close = nullptr;

private:
    TLibraryHandle library = nullptr;
    TRawRequest request = nullptr;
    TRawIpmbRequest ipmb = nullptr;
};

// A bmcsim on a socket of its own, with the library pointed at it.
class BmcSimProcess : public ::testing::Test {
protected:
    // Must run before driver.open(), which finds the simulator through the environment variable
    // set at the end. The short ready, flash and reset times fit the polling loops below, which
    // wait 20 ms up to 100 times, so at least 2 seconds before they give up.
    void StartSim(std::vector<std::string> extra)
    {
        std::vector<std::string> arguments{"--socket",        Socket(),
                                           "--pid-file",      folder.File("sim.pid"),
                                           "--trace-file",    folder.File("trace.txt"),
                                           "--ready-time-ms", "50",
                                           "--flash-time-ms", "200",
                                           "--reset-time-ms", "300"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::string error;
        ASSERT_TRUE(sim.Start(BuildPath("sim/bin/bmcsim"), arguments, folder.File("sim.pid"), folder.File("sim.log"),
                              10000, error))
            << error << "\n"
            << ReadTextFile(folder.File("sim.log"));
        setenv("TARVIK_BMCSIM_SOCKET", Socket().c_str(), 1);
    }

    // The environment belongs to the whole process, so without this the next test would inherit
    // the socket path of this one.
    void TearDown() override { unsetenv("TARVIK_BMCSIM_SOCKET"); }

    std::string Socket() const { return folder.File("bmc.sock"); }

    // Reads the file afresh at each call. The tests call it while the simulator still runs, so
    // they count on a request's line being in the file once its answer has arrived.
    std::vector<std::string> TraceLines() const
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadTextFile(folder.File("trace.txt")));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    // Members are destroyed in reverse order: the library is unloaded first, then the simulator
    // object goes, and the folder with its socket, log and trace goes last.
    TTemporaryFolder folder;
    TSimProcess sim;
    TSimDriver driver;
};

// Everything after the time stamp of a trace line.
std::string WithoutTime(const std::string& line)
{
    // Cuts at the first blank, so the time stamp itself must hold none. A line without a blank
    // comes back whole and then fails the comparison visibly.
    const size_t blank = line.find(' ');
    return blank == std::string::npos ? line : line.substr(blank + 1);
}

} // namespace

TEST_F(BmcSimProcess, OpenFailsWithoutASimulator)
{
    ASSERT_TRUE(driver.Loaded());
    // No simulator is started here, so the variable is set by hand to a path where nothing
    // listens. A handle of 0 means that opening failed.
    setenv("TARVIK_BMCSIM_SOCKET", folder.File("nobody.sock").c_str(), 1);
    EXPECT_EQ(driver.open(), 0);
}

TEST_F(BmcSimProcess, RequestsReachTheModelAndTheTrace)
{
    ASSERT_TRUE(driver.Loaded());
    // The fault names the NetFn without its LUN bits: requests carry 0x20, and 0x20 >> 2 is 0x08.
    // The final 1 limits it to one request, so the first 0x12 below gets no answer and the second
    // does.
    StartSim({"--firmware-version", "3.2.513", "--fault", "drop:0x08:0x12:1"});
    const int32_t handle = driver.open();
    ASSERT_NE(handle, 0);

    const TAnswer version = driver.Send(handle, 0x20, 0x13, {0});
    ASSERT_EQ(version.status, 0);
    EXPECT_EQ(version.code, 0);
    // The third part of the version takes two bytes, high byte first: 513 is 0x0201, so 3.2.513
    // reads as 3, 2, 2, 1.
    EXPECT_EQ(version.data, (std::vector<uint8_t>{3, 2, 2, 1}));
    const TAnswer throughIpmb = driver.SendIpmb(handle, 0x20, 0x20, 0x13, {2});
    ASSERT_EQ(throughIpmb.status, 0);
    EXPECT_EQ(throughIpmb.data, (std::vector<uint8_t>{'V', 'L', 'M', '1'}));
    EXPECT_NE(driver.SendIpmb(handle, 0x22, 0x20, 0x13, {0}).status, 0); // nobody at 0x22
    EXPECT_NE(driver.Send(handle, 0x20, 0x12, {1}).status, 0);           // dropped once
    const TAnswer idle = driver.Send(handle, 0x20, 0x12, {1});
    ASSERT_EQ(idle.status, 0);
    EXPECT_EQ(idle.code, 0x86);
    // 0xC1 is the IPMI completion code for an invalid command. The request itself succeeds, as the
    // trace line with C1 shows.
    EXPECT_EQ(driver.Send(handle, 0x20, 0x42).code, 0xC1);
    EXPECT_EQ(driver.close(handle), 0);

    const auto lines = TraceLines();
    // Six requests were sent but five are traced: the one to 0x22 never reached the model, while
    // the dropped one did and has its line.
    ASSERT_EQ(lines.size(), 5u);
    // A line holds NetFn and LUN, command and request data, then the completion code and response
    // data after the arrow. A single "-" stands for empty data and "--" for no answer at all.
    EXPECT_EQ(WithoutTime(lines[0]), "20 13 00 -> 00 03020201");
    EXPECT_EQ(WithoutTime(lines[1]), "20 13 02 -> 00 564C4D31");
    EXPECT_EQ(WithoutTime(lines[2]), "20 12 01 -> --");
    EXPECT_EQ(WithoutTime(lines[3]), "20 12 01 -> 86 -");
    EXPECT_EQ(WithoutTime(lines[4]), "20 42 - -> C1 -");
    EXPECT_TRUE(sim.Stop(5000));
}

TEST_F(BmcSimProcess, WholeUpdateOverTheSocket)
{
    ASSERT_TRUE(driver.Loaded());
    StartSim({});
    const int32_t handle = driver.open();
    ASSERT_NE(handle, 0);
    // A tiny image: header plus one partition, built by the tool.
    TProcessRequest tool;
    tool.program = BuildPath("bin/tarvikimg");
    tool.arguments = {"-o", folder.File("fw.bin"), "--fw-version", "8.1.2", "--partition", "size=300"};
    ASSERT_EQ(RunProcess(tool).exitCode, 0);
    const std::string text = ReadTextFile(folder.File("fw.bin"));
    const std::vector<uint8_t> image(text.begin(), text.end());

    ASSERT_EQ(driver.Send(handle, 0x20, 0x10, {0, 0, 0x04, 0x64}).code, 0);
    uint8_t ready = 0;
    // The same request is sent again until it answers 0x81 instead of 0, which shows that the
    // simulator is ready for the image. The loop also ends after 100 tries, so the assertion after
    // it tells the two endings apart.
    for (int i = 0; i < 100 && ready != 0x81; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready = driver.Send(handle, 0x20, 0x10, {0, 0, 0x04, 0x64}).code;
    }
    ASSERT_EQ(ready, 0x81);
    // Each piece has a five-byte head, the block number with its high byte first and the length,
    // then up to 175 image bytes. An image of 400 bytes would go as block 0 with 175, block 1 with
    // 175 and a last one with 50.
    for (size_t begin = 0; begin < image.size(); begin += 175) {
        const size_t length = std::min<size_t>(175, image.size() - begin);
        const bool last = begin + length == image.size();
        // The last piece carries 0xFFFFFFFF in place of its number, also when it is full: with 350
        // bytes the second piece begins at 175 and ends exactly at the image's end.
        const uint32_t number = last ? 0xFFFFFFFFu : static_cast<uint32_t>(begin / 175);
        std::vector<uint8_t> piece{static_cast<uint8_t>(number >> 24), static_cast<uint8_t>(number >> 16),
                                   static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number),
                                   static_cast<uint8_t>(length)};
        piece.insert(piece.end(), image.begin() + static_cast<long>(begin),
                     image.begin() + static_cast<long>(begin + length));
        ASSERT_EQ(driver.Send(handle, 0x20, 0x11, piece).code, 0);
    }
    ASSERT_EQ(driver.Send(handle, 0x20, 0x21).code, 0);
    uint8_t percent = 0;
    for (int i = 0; i < 100 && percent < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const TAnswer status = driver.Send(handle, 0x20, 0x12, {1});
        ASSERT_EQ(status.code, 0);
        // at() throws if the answer came without data, where plain indexing would read past the
        // end.
        percent = status.data.at(0);
    }
    ASSERT_EQ(percent, 100);
    ASSERT_EQ(driver.Send(handle, 0xB8, 0xCC, {0xD9, 0x7E, 0x00, 0x06, 0x43, 0x00}).code, 0);
    // Has to follow the reset at once: the simulator is away for only 300 ms, and a later request
    // would be answered.
    EXPECT_NE(driver.Send(handle, 0x20, 0x13, {0}).status, 0); // resetting
    TAnswer version;
    for (int i = 0; i < 100 && version.status != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        version = driver.Send(handle, 0x20, 0x13, {0});
    }
    // The version given to the image tool, 8.1.2, with the third part again in two bytes: 0x0002
    // reads as 0, 2.
    EXPECT_EQ(version.data, (std::vector<uint8_t>{8, 1, 0, 2}));
    driver.close(handle);
}

TEST_F(BmcSimProcess, StopsOnTermAndCleansUp)
{
    StartSim({});
    EXPECT_TRUE(FileExists(Socket()));
    // A second simulator must not take over a socket in use.
    TProcessRequest second;
    second.program = BuildPath("sim/bin/bmcsim");
    // A pid file of its own keeps the second simulator away from sim.pid, whose removal is checked
    // below for the first one.
    second.arguments = {"--socket", Socket(), "--pid-file", folder.File("second.pid")};
    second.timeoutSeconds = 10;
    const TProcessResult refused = RunProcess(second);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.error.find("already listens"), std::string::npos) << refused.error;

    EXPECT_TRUE(sim.Stop(5000));
    EXPECT_FALSE(FileExists(Socket()));
    EXPECT_FALSE(FileExists(folder.File("sim.pid")));
}

// A connection to the loopback listener whose reads give up after a few
// seconds, so a simulator that stops answering fails the test instead of
// holding it; -1 when none was made.
int ConnectOverTcp(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{5, 0};
    // The time limit is set before connecting, so no descriptor is handed out without it. The
    // caller owns the returned descriptor and must close it.
    if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

// One frame over a TCP connection to the loopback listener, as the
// Windows build's library sends it.
simwire::TResponseFrame AskOverTcp(uint16_t port, const simwire::TRequestFrame& request)
{
    simwire::TResponseFrame response;
    const int fd = ConnectOverTcp(port);
    const bool asked =
        fd >= 0 && simwire::WriteAll(fd, simwire::EncodeRequest(request)) && simwire::ReadResponse(fd, response);
    if (fd >= 0) ::close(fd);
    // A plain failure, since the fatal assertions can only be used in functions returning void.
    // The caller goes on with a default response, so its own checks may fail as well.
    if (!asked) ADD_FAILURE() << "no answer over TCP port " << port;
    return response;
}

// Gives 0 when the file is missing a number, so callers check for a port above 0.
uint16_t PortInFile(const std::string& file)
{
    return static_cast<uint16_t>(std::strtoul(ReadTextFile(file).c_str(), nullptr, 10));
}

TEST_F(BmcSimProcess, LoopbackTcpListenerServesTheSameModel)
{
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the number
    // actually bound is read from the port file.
    StartSim(
        {"--firmware-version", "3.2.513", "--tcp-listen", "127.0.0.1:0", "--tcp-port-file", folder.File("sim.port")});
    // Kept at full width so the range check means something: cut to 16 bits, 65617 would pass as
    // port 81.
    const unsigned long port = std::strtoul(ReadTextFile(folder.File("sim.port")).c_str(), nullptr, 10);
    ASSERT_GT(port, 0u);
    ASSERT_LT(port, 65536u);
    const simwire::TResponseFrame version =
        AskOverTcp(static_cast<uint16_t>(port),
                   simwire::MakeRequestFrame(simwire::KindDirect, 0, 0x20, 0x13, std::vector<uint8_t>{0}.data(), 1));
    EXPECT_EQ(version.status, simwire::StatusAnswered);
    EXPECT_EQ(version.completionCode, 0);
    EXPECT_EQ(version.data, (std::vector<uint8_t>{3, 2, 2, 1}));
    // The missing controller is reported in a frame of its own, so AskOverTcp succeeds and the
    // status carries the result.
    const simwire::TResponseFrame elsewhere = AskOverTcp(
        static_cast<uint16_t>(port), simwire::MakeRequestFrame(simwire::KindIpmb, 0x22, 0x20, 0x13, nullptr, 0));
    EXPECT_EQ(elsewhere.status, simwire::StatusNoAnswer) << "nobody at 0x22";
    // The Unix socket still serves beside it.
    ASSERT_TRUE(driver.Loaded());
    const int32_t handle = driver.open();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(driver.Send(handle, 0x20, 0x13, {0}).data, (std::vector<uint8_t>{3, 2, 2, 1}));
    EXPECT_EQ(driver.close(handle), 0);
    EXPECT_EQ(TraceLines().size(), 2u) << "one request over each; the IPMB one to 0x22 never reaches the model";
    EXPECT_TRUE(sim.Stop(5000));
}

// A client that sends its frame a byte at a time with pauses longer than an
// answer takes, over TCP or the Unix socket: between its bytes the other
// transport's clients (a TCP connection, the library on the Unix socket)
// are answered, and the slow one gets its answer in the end.
class BmcSimSlowClient : public BmcSimProcess, public ::testing::WithParamInterface<bool> {};

TEST_P(BmcSimSlowClient, HoldsUpNoOtherClient)
{
    const bool slowOverTcp = GetParam();
    StartSim(
        {"--firmware-version", "3.2.513", "--tcp-listen", "127.0.0.1:0", "--tcp-port-file", folder.File("sim.port")});
    const uint16_t port = PortInFile(folder.File("sim.port"));
    ASSERT_GT(port, 0u);
    const int slow = slowOverTcp ? ConnectOverTcp(port) : simwire::ConnectUnixSocket(Socket());
    ASSERT_GE(slow, 0);
    // Gives the Unix socket the same limit that ConnectOverTcp already set on a TCP one, so the
    // final read cannot hang on either.
    const timeval wait{5, 0};
    ::setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ASSERT_TRUE(driver.Loaded());
    const int32_t handle = driver.open();
    ASSERT_NE(handle, 0);

    // The slow client asks with selector 0 and the others with 2, so their answers differ and one
    // delivered to the wrong client would show.
    uint8_t selector = 0;
    const std::vector<uint8_t> frame =
        simwire::EncodeRequest(simwire::MakeRequestFrame(simwire::KindDirect, 0, 0x20, 0x13, &selector, 1));
    const simwire::TRequestFrame boardType =
        simwire::MakeRequestFrame(simwire::KindDirect, 0, 0x20, 0x13, std::vector<uint8_t>{2}.data(), 1);
    // Stops before the last byte, so the slow request stays incomplete during all the rounds in
    // which the others must be answered.
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        ASSERT_TRUE(simwire::WriteAll(slow, {frame[i]})) << "byte " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(AskOverTcp(port, boardType).data, (std::vector<uint8_t>{'V', 'L', 'M', '1'})) << "byte " << i;
        EXPECT_EQ(driver.Send(handle, 0x20, 0x13, {2}).data, (std::vector<uint8_t>{'V', 'L', 'M', '1'}))
            << "byte " << i;
    }
    ASSERT_TRUE(simwire::WriteAll(slow, {frame.back()}));
    simwire::TResponseFrame answer;
    EXPECT_TRUE(simwire::ReadResponse(slow, answer));
    EXPECT_EQ(answer.data, (std::vector<uint8_t>{3, 2, 2, 1}));
    ::close(slow);
    EXPECT_EQ(driver.close(handle), 0);
    const auto lines = TraceLines();
    // Each round adds one line for the TCP client and one for the library, and the slow request
    // adds one when it is complete. A frame of 10 bytes would give 2 * 9 + 1 = 19 lines.
    ASSERT_EQ(lines.size(), 2 * (frame.size() - 1) + 1);
    EXPECT_EQ(WithoutTime(lines.back()), "20 13 00 -> 00 03020201") << "the slow request was served last";
    EXPECT_TRUE(sim.Stop(5000));
}

INSTANTIATE_TEST_SUITE_P(Transport, BmcSimSlowClient, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Tcp" : "UnixSocket"; });

// Needs no running simulator: each case starts bmcsim with options that must make it exit by
// itself, with the expected code and a telling text.
TEST(BmcSimOptions, HelpAndBadOptions)
{
    struct TCase {
        std::vector<std::string> arguments;
        int exitCode;
        const char* text;
    };
    const TCase cases[] = {
        {{"--help"}, 0, "scenario"},
        {{"--fault", "no-such-fault"}, 1, "bad fault"},
        {{"--firmware-version"}, 1, "needs a value"},
        {{"--colour", "red"}, 1, "unknown setting"},
        {{"--scenario", "/nonexistent/file.scn"}, 1, "cannot open scenario"},
        // The simulated BMC takes requests without a login: loopback only.
        {{"--tcp-listen", "10.0.0.1:0"}, 1, "bad value for tcp-listen"},
        {{"--tcp-listen", "127.0.0.1"}, 1, "bad value for tcp-listen"},
        {{"--socket", "/tmp/tarvik-badport.sock", "--tcp-listen", "127.0.0.1:99999"}, 1, "not a loopback address:port"},
    };
    for (const auto& item : cases) {
        TProcessRequest request;
        request.program = BuildPath("sim/bin/bmcsim");
        request.arguments = item.arguments;
        // Ends a run in which bmcsim accepted the options and stayed up serving, so such a case
        // fails instead of blocking the suite.
        request.timeoutSeconds = 10;
        const TProcessResult result = RunProcess(request);
        EXPECT_EQ(result.exitCode, item.exitCode) << item.arguments[0];
        // Searches both streams together, so a case need not say whether its text goes to standard
        // output or standard error.
        EXPECT_NE((result.output + result.error).find(item.text), std::string::npos) << item.arguments[0];
    }
}

#endif
