// bmcsim's KCS registers over loopback TCP, driven by the KCS library's own
// state machine from this side: whole requests cross the link to the
// model, the interface keeps its state for the next connection, and the
// link serves loopback addresses only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "KcsPort.h"
#include "KcsPortFrames.h"
#include "TKcsPortsSimulator.h"
#include "support/ProcessRunner.h"

namespace {

// The register accesses of the state machine as frames on a TCP connection.
class TTcpRegisters {
public:
    explicit TTcpRegisters(const std::string& endpoint)
    {
        const size_t colon = endpoint.rfind(':');
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(std::stoul(endpoint.substr(colon + 1))));
        inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &address.sin_addr);
        fd = socket(AF_INET, SOCK_STREAM, 0);
        const timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~TTcpRegisters()
    {
        if (fd >= 0) close(fd);
    }
    TTcpRegisters(const TTcpRegisters&) = delete;
    TTcpRegisters& operator=(const TTcpRegisters&) = delete;

    bool Connected() const { return fd >= 0; }
    const TKcsPorts& Ports() const { return ports; }
    // Sends one raw frame and reads one answer byte; false when none came.
    bool Exchange(uint8_t operation, uint8_t value, uint8_t& answer)
    {
        const uint8_t frame[2] = {operation, value};
        return send(fd, frame, sizeof frame, MSG_NOSIGNAL) == 2 && recv(fd, &answer, 1, 0) == 1;
    }

private:
    static TTcpRegisters& Of(void* context) { return *static_cast<TTcpRegisters*>(context); }
    uint8_t Read(uint8_t operation)
    {
        uint8_t answer = 0xFF;
        return Exchange(operation, 0, answer) ? answer : 0xFF;
    }
    void Write(uint8_t operation, uint8_t value)
    {
        const uint8_t frame[2] = {operation, value};
        (void)send(fd, frame, sizeof frame, MSG_NOSIGNAL);
    }
    static uint8_t ReadStatus(void* context) { return Of(context).Read(kcsports::ReadStatus); }
    static uint8_t ReadData(void* context) { return Of(context).Read(kcsports::ReadData); }
    static void WriteCommand(void* context, uint8_t value) { Of(context).Write(kcsports::WriteCommand, value); }
    static void WriteData(void* context, uint8_t value) { Of(context).Write(kcsports::WriteData, value); }
    static long long NowMs(void*)
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    static void Pause(void*) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

    int fd = -1;
    TKcsPorts ports{ReadStatus, ReadData, WriteCommand, WriteData, NowMs, Pause, this, 2000, 5000};
};

// The model's version request ("20 13", running firmware): its answer
// carries the version bmcsim was started with.
int AskVersions(const TTcpRegisters& registers, uint8_t* response, unsigned& length)
{
    const uint8_t request[] = {0x20, 0x13, 0x00};
    return KcsTransact(&registers.Ports(), request, sizeof request, response, 64, &length);
}

} // namespace

TEST(KcsPortsLink, RequestsCrossTheRegistersToTheModelOnEveryConnection)
{
    TTemporaryFolder folder;
    TKcsPortsSimulator simulator(folder);
    std::string error;
    ASSERT_TRUE(simulator.Start({}, error)) << error;
    for (int connection = 0; connection < 2; ++connection) {
        TTcpRegisters registers(simulator.Endpoint());
        ASSERT_TRUE(registers.Connected()) << simulator.Endpoint();
        uint8_t response[64] = {};
        unsigned length = 0;
        ASSERT_EQ(AskVersions(registers, response, length), KcsOk) << connection;
        ASSERT_GE(length, 3u);
        EXPECT_EQ(response[0], 0x24) << "the answer's netFn";
        EXPECT_EQ(response[1], 0x13);
        EXPECT_EQ(response[2], 0x00) << "completion code";
        ASSERT_EQ(length, 7u);
        EXPECT_EQ(response[3], 1) << "major of 1.0.0";
        EXPECT_EQ(response[4], 0) << "minor";
    }
    EXPECT_EQ(simulator.Served("20 13"), 2u);
    EXPECT_TRUE(simulator.Stop());
}

// A frame the link does not know ends the connection; the next one is served.
TEST(KcsPortsLink, AnUnknownFrameEndsOnlyThatConnection)
{
    TTemporaryFolder folder;
    TKcsPortsSimulator simulator(folder);
    std::string error;
    ASSERT_TRUE(simulator.Start({}, error)) << error;
    {
        TTcpRegisters registers(simulator.Endpoint());
        ASSERT_TRUE(registers.Connected());
        uint8_t answer = 0;
        EXPECT_TRUE(registers.Exchange(kcsports::ReadStatus, 0, answer));
        EXPECT_EQ(answer & KCS_STATE_MASK, KCS_STATE_IDLE);
        EXPECT_FALSE(registers.Exchange(0x7F, 0, answer)) << "closed instead of answered";
    }
    TTcpRegisters registers(simulator.Endpoint());
    uint8_t response[64] = {};
    unsigned length = 0;
    EXPECT_EQ(AskVersions(registers, response, length), KcsOk);
}

TEST(KcsPortsLink, OnlyLoopbackAddressesAreServed)
{
    for (const char* address : {"0.0.0.0:0", "192.0.2.1:0", "127.0.0.1", "localhost:0"}) {
        TProcessRequest request;
        request.program = BuildPath("sim/bin/bmcsim");
        request.arguments = {"--kcs-ports", address};
        request.timeoutSeconds = 10;
        const TProcessResult result = RunProcess(request);
        EXPECT_EQ(result.exitCode, 1) << address;
        EXPECT_NE(result.error.find(std::string("bad value for --kcs-ports: ") + address), std::string::npos)
            << result.error;
    }
}
