// The tftp fetch against a scripted peer, for what a well-behaved server
// never does: options ignored, a repeated block, error packets.
#include <gtest/gtest.h>

#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ServerFixtures.h"
#include "TNetworkImageFetcher.h"
#include "common/Clock.h"

namespace {

// One UDP endpoint of the scripted peer.
class TPeerSocket {
public:
    TPeerSocket() { fd = BindLoopbackSocket(true, port); }
    ~TPeerSocket() { close(fd); }

    // Waits up to a second for one packet; false when none came.
    bool Receive(std::vector<uint8_t>& packet, sockaddr_in& from)
    {
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, 1000) <= 0) {
            return false;
        }
        packet.resize(1024);
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        packet.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return got > 0;
    }

    void Send(const std::vector<uint8_t>& packet, const sockaddr_in& to)
    {
        sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }

    uint16_t port = 0;

private:
    int fd = -1;
};

// Joins the client thread also when an assertion leaves the test early;
// the client ends by itself once its resends are used up.
class TJoinGuard {
public:
    explicit TJoinGuard(std::thread& thread) : thread(thread) {}
    ~TJoinGuard()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }

private:
    std::thread& thread;
};

const uint8_t TftpReadRequest = 1;
const uint8_t TftpData = 3;
const uint8_t TftpAck = 4;
const uint8_t TftpError = 5;

std::vector<uint8_t> DataPacket(uint16_t block, size_t length, uint8_t fill)
{
    std::vector<uint8_t> packet = {0, TftpData, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    packet.resize(4 + length, fill);
    return packet;
}

std::vector<uint8_t> AckPacket(uint16_t block)
{
    return {0, TftpAck, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}

std::vector<uint8_t> ErrorPacket(uint16_t code, const std::string& text)
{
    std::vector<uint8_t> packet = {0, TftpError, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
    return packet;
}

TEST(TftpPeer, IgnoredOptionsAndRepeatedBlocks)
{
    TPeerSocket listener; // where the request goes
    TPeerSocket transfer; // the port the peer answers from
    TVirtualClock clock;
    TNetworkImageFetcher fetcher(clock);
    TFetchRequest request;
    request.uri = "tftp://127.0.0.1:" + std::to_string(listener.port) + "/fw.bin";
    TFetchProgress progress;
    std::vector<uint8_t> image;
    TFetchFailure failure = TFetchFailure::none;
    std::string error;
    bool ok = false;
    std::thread client([&] { ok = fetcher.Fetch(request, progress, image, failure, error); });
    TJoinGuard joinGuard(client);

    std::vector<uint8_t> packet;
    sockaddr_in clientAddress{};
    ASSERT_TRUE(listener.Receive(packet, clientAddress));
    const std::string fileAndMode("\0\x01"
                                  "fw.bin\0octet\0",
                                  15);
    ASSERT_GE(packet.size(), fileAndMode.size());
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + 15), fileAndMode);
    transfer.Send(DataPacket(1, 512, 0x11), clientAddress); // no OACK: the options are ignored

    sockaddr_in from{};
    ASSERT_TRUE(transfer.Receive(packet, from));
    EXPECT_EQ(packet, AckPacket(1));
    // A repeated block is acknowledged again, not stored twice.
    transfer.Send(DataPacket(1, 512, 0x11), clientAddress);
    ASSERT_TRUE(transfer.Receive(packet, from));
    EXPECT_EQ(packet, AckPacket(1));
    transfer.Send(DataPacket(2, 9, 0x22), clientAddress);
    ASSERT_TRUE(transfer.Receive(packet, from));
    EXPECT_EQ(packet, AckPacket(2));
    client.join();

    ASSERT_TRUE(ok) << error;
    std::vector<uint8_t> expected(512, 0x11);
    expected.insert(expected.end(), 9, 0x22);
    EXPECT_EQ(image, expected);
    EXPECT_EQ(progress.TotalBytes(), 0u);
    EXPECT_EQ(progress.ReceivedBytes(), 521u);
}

TEST(TftpPeer, ErrorPacketsEndTheTransfer)
{
    struct TCase {
        uint16_t code;
        TFetchFailure failure;
    };
    const TCase cases[] = {
        {1, TFetchFailure::fileNotFound},   // file not found
        {2, TFetchFailure::transferFailed}, // access violation
        {0, TFetchFailure::transferFailed}, // not defined
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.code);
        TPeerSocket listener;
        TPeerSocket transfer;
        TVirtualClock clock;
        TFetchRequest request;
        request.uri = "tftp://127.0.0.1:" + std::to_string(listener.port) + "/fw.bin";
        request.retryCount = 3;
        request.retryIntervalSeconds = 1;
        TNetworkImageFetcher fetcher(clock);
        TFetchProgress progress;
        std::vector<uint8_t> image;
        TFetchFailure failure = TFetchFailure::none;
        std::string error;
        bool ok = true;
        std::thread client([&] { ok = fetcher.Fetch(request, progress, image, failure, error); });
        TJoinGuard joinGuard(client);
        std::vector<uint8_t> packet;
        sockaddr_in clientAddress{};
        const bool asked = listener.Receive(packet, clientAddress);
        transfer.Send(ErrorPacket(c.code, "no\x01way"), clientAddress);
        client.join();
        ASSERT_TRUE(asked);
        EXPECT_FALSE(ok);
        EXPECT_EQ(failure, c.failure);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\x01'), std::string::npos) << "server text unescaped";
        EXPECT_EQ(clock.TotalSleptMilliseconds(), 0u) << "an answer from the server is not retried";
    }
}

} // namespace
