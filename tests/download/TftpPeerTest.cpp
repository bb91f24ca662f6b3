// The tftp client against a scripted peer, for what a well-behaved server
// never does: packets from a stranger port, a repeated block, a lost ACK.
#include <gtest/gtest.h>

#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ServerFixtures.h"
#include "TNetworkImageFetcher.h"
#include "TTftpPackets.h"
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

std::vector<uint8_t> DataPacket(uint16_t block, size_t length, uint8_t fill)
{
    std::vector<uint8_t> packet = {0, tftpData, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    packet.resize(4 + length, fill);
    return packet;
}

TEST(TftpPeer, StrangersAreTurnedAwayAndLostAcksAreRepeated)
{
    TPeerSocket listener; // where the request goes
    TPeerSocket transfer; // the port the peer answers from
    TPeerSocket stranger;
    TVirtualClock clock;
    TDownloadTimeouts timeouts;
    timeouts.tftpRetransmitMs = 150;
    timeouts.tftpRetransmitLimit = 3;
    TNetworkImageFetcher fetcher(clock, timeouts);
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
    EXPECT_EQ(packet, EncodeTftpReadRequest("fw.bin", true));
    transfer.Send(DataPacket(1, 512, 0x11), clientAddress); // no OACK: the option is ignored

    sockaddr_in from{};
    ASSERT_TRUE(transfer.Receive(packet, from));
    EXPECT_EQ(packet, EncodeTftpAck(1));
    stranger.Send(DataPacket(2, 7, 0x66), clientAddress);
    ASSERT_TRUE(stranger.Receive(packet, from));
    EXPECT_EQ(packet, EncodeTftpError(tftpErrorUnknownTransfer, "Unknown transfer ID"));

    // Silence: the client sends its ACK again after its timeout.
    ASSERT_TRUE(transfer.Receive(packet, from));
    EXPECT_EQ(packet, EncodeTftpAck(1));
    // A repeated block is acknowledged again, not stored twice.
    transfer.Send(DataPacket(1, 512, 0x11), clientAddress);
    ASSERT_TRUE(transfer.Receive(packet, from));
    EXPECT_EQ(packet, EncodeTftpAck(1));
    transfer.Send(DataPacket(2, 9, 0x22), clientAddress);
    ASSERT_TRUE(transfer.Receive(packet, from));
    EXPECT_EQ(packet, EncodeTftpAck(2));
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
        {tftpErrorFileNotFound, TFetchFailure::fileNotFound},
        {tftpErrorAccessViolation, TFetchFailure::transferFailed},
        {tftpErrorUndefined, TFetchFailure::transferFailed},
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
        TDownloadTimeouts timeouts;
        timeouts.tftpRetransmitMs = 200;
        TNetworkImageFetcher fetcher(clock, timeouts);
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
        transfer.Send(EncodeTftpError(c.code, "no\x01way"), clientAddress);
        client.join();
        ASSERT_TRUE(asked);
        EXPECT_FALSE(ok);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(error, "tftp server error " + std::to_string(c.code) + ": no?way");
        EXPECT_EQ(clock.TotalSleptMilliseconds(), 0u) << "an answer from the server is not retried";
    }
}

} // namespace
