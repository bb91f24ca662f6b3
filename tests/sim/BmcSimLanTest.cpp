// bmcsim's RMCP+ side as a process: a free UDP port taken at the start and
// written to its port file, a console's resend over UDP answered without a
// second execution, and the counts file written when bmcsim stops.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RawLanConsole.h"
#include "TSimProcess.h"
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

namespace {

// A UDP socket connected to bmcsim's LAN port on 127.0.0.1.
class TUdpPeer {
public:
    // Connecting a UDP socket sends nothing; it fixes the peer, so send needs no address and only
    // datagrams from that port are received. A failure does not throw but shows in Connected.
    explicit TUdpPeer(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TUdpPeer()
    {
        if (fd >= 0) ::close(fd);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    TUdpPeer(const TUdpPeer&) = delete;
    TUdpPeer& operator=(const TUdpPeer&) = delete;

    bool Connected() const { return connected; }

    // The returned function keeps a pointer to this object, which must outlive the console using
    // it. It sends one datagram and waits up to 2 s for one reply; false means nothing usable came
    // back.
    TDatagramExchange Exchange()
    {
        return [this](const TBytes& datagram, TBytes& reply) {
            if (::send(fd, datagram.data(), datagram.size(), 0) != static_cast<ssize_t>(datagram.size())) return false;
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 2000) != 1) return false;
            // Grown to the largest datagram first, as recv would cut off a longer one, then shrunk
            // to the bytes received.
            reply.resize(rmcp::MaximumDatagram);
            const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
            if (got <= 0) return false;
            reply.resize(static_cast<size_t>(got));
            return true;
        };
    }

private:
    int fd = -1;
    bool connected = false;
};

TEST(BmcSimLan, AResendOverUdpIsAnsweredOnceAndCounted)
{
    TTemporaryFolder folder;
    WriteTextFile(folder.File("users.txt"), "admin s3cret-pass\n");
    ASSERT_EQ(::chmod(folder.File("users.txt").c_str(), 0600), 0);
    TSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(BuildPath("sim/bin/bmcsim"),
                          {"--socket", folder.File("sim.sock"), "--pid-file", folder.File("sim.pid"), "--trace-file",
                           folder.File("trace.txt"), "--counts-file", folder.File("counts.txt"), "--lan", "127.0.0.1:0",
                           "--lan-port-file", folder.File("lan.port"), "--lan-users", folder.File("users.txt")},
                          folder.File("sim.pid"), folder.File("sim.log"), 10000, error))
        << error << ReadTextFile(folder.File("sim.log"));
    // Port 0 in "--lan" lets the system choose. An empty or unreadable file makes atoi give 0,
    // which the next check rejects.
    const int port = std::atoi(ReadTextFile(folder.File("lan.port")).c_str());
    ASSERT_GT(port, 0) << "a free port, written before the pid file";

    TUdpPeer peer(static_cast<uint16_t>(port));
    ASSERT_TRUE(peer.Connected());
    TRawLanConsole console(peer.Exchange(), 0x0BADCAFE, "admin", "s3cret-pass");
    ASSERT_TRUE(console.Login());
    const TBytes initLocal = {0x01, 0x01, 0x01, 0x00, 0x00, 0x0C, 0x64};
    rmcp::TIpmiMessage first, again, version;
    ASSERT_TRUE(console.Request(0x20, 0x17, initLocal, 9, first));
    // The same sequence number 9 marks this as a resend. Executed again, the request would find
    // the update already open and be answered as busy, so equal answers show it ran once.
    ASSERT_TRUE(console.Request(0x20, 0x17, initLocal, 9, again));
    EXPECT_EQ(again.completionCode, first.completionCode);
    EXPECT_EQ(again.data, first.data);
    // A new number, 10, makes this a request of its own.
    ASSERT_TRUE(console.Request(0x20, 0x13, {0x00}, 10, version));
    EXPECT_EQ(version.completionCode, 0x00);
    // Must come before reading the counts, which are written at the stop.
    ASSERT_TRUE(sim.Stop(5000));

    EXPECT_EQ(ReadTextFile(folder.File("counts.txt")), "20 13 executed 1 repeated 0 unanswered 0\n"
                                                       "20 17 executed 1 repeated 1 unanswered 0\n");
    const std::string trace = ReadTextFile(folder.File("trace.txt"));
    // Searched without the time in front, which differs from run to run.
    EXPECT_NE(trace.find(" 20 17 01010100000C64 -> 00 01 repeated\n"), std::string::npos) << trace;
}

} // namespace
