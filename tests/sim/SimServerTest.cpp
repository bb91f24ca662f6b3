// bmcsim's socket loop in-process, round by round on a virtual clock: a
// client whose frame comes in pieces, stalls or whose answers pile up holds
// up no other client, and is dropped once its frame is overdue.
#include "SimWire.h"
#include "TBmcModel.h"
#include "TSimServer.h"
#include "common/Clock.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

constexpr uint8_t FirmwareNetFnLun = 0x20;
constexpr uint8_t GetFirmwareVersion = 0x13;
const TBytes VersionAnswer = {1, 0, 0, 0};           // selector 0 of the default 1.0.0
const TBytes BoardTypeAnswer = {'V', 'L', 'M', '1'}; // selector 2

TBytes VersionRequest(uint8_t selector)
{
    return simwire::EncodeRequest(
        simwire::MakeRequestFrame(simwire::KindDirect, 0, FirmwareNetFnLun, GetFirmwareVersion, &selector, 1));
}

class SimServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Listen(folder.File("bmc.sock"), error)) << error;
    }

    void TearDown() override
    {
        for (int fd : connected) ::close(fd);
    }

    // A client the server has accepted.
    int Connect()
    {
        const int fd = simwire::ConnectUnixSocket(folder.File("bmc.sock"));
        EXPECT_GE(fd, 0);
        connected.push_back(fd);
        server.ServeOnce(0);
        return fd;
    }

    // Every byte is taken at once (the tests stay far below a socket's room).
    static void Send(int fd, const TBytes& bytes) { ASSERT_TRUE(simwire::WriteAll(fd, bytes)); }

    static void SendPart(int fd, const TBytes& bytes, size_t begin, size_t end)
    {
        Send(fd, TBytes(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end)));
    }

    // One round that finds everything already sent waiting: Unix socket
    // bytes are in the peer's queue once the send returns.
    void Round() { server.ServeOnce(0); }

    // The next whole answer that reached fd, without waiting.
    std::optional<simwire::TResponseFrame> Answer(int fd)
    {
        TBytes& held = received[fd];
        uint8_t buffer[1024];
        ssize_t got = 0;
        while ((got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            held.insert(held.end(), buffer, buffer + got);
        size_t offset = 0;
        simwire::TResponseFrame frame;
        const bool whole = simwire::ReadResponseWith(
            [&](uint8_t* to, size_t count) {
                if (held.size() - offset < count) return false;
                std::copy(held.begin() + static_cast<long>(offset), held.begin() + static_cast<long>(offset + count),
                          to);
                offset += count;
                return true;
            },
            frame);
        if (!whole) return std::nullopt;
        held.erase(held.begin(), held.begin() + static_cast<long>(offset));
        return frame;
    }

    // The data of the next answer, or a note why there is none.
    std::string AnswerText(int fd)
    {
        const auto answer = Answer(fd);
        if (!answer) return "no answer";
        if (answer->status != simwire::StatusAnswered) return "not answered";
        return std::string(answer->data.begin(), answer->data.end());
    }

    // True when the server closed its end (no byte is waiting first).
    static bool ClosedByServer(int fd)
    {
        uint8_t byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

    // Version requests without reading an answer until the socket takes no
    // more; how many whole ones went out.
    size_t SendUntilFull(int fd)
    {
        const TBytes one = VersionRequest(0);
        TBytes batch;
        for (int i = 0; i < 64; ++i) batch.insert(batch.end(), one.begin(), one.end());
        size_t sentBytes = 0;
        bool full = false;
        for (int round = 0; round < 10000 && !full; ++round) {
            const ssize_t sent = ::send(fd, batch.data(), batch.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0) sentBytes += static_cast<size_t>(sent);
            full = sent < static_cast<ssize_t>(batch.size());
            Round();
        }
        EXPECT_TRUE(full) << "the socket never filled";
        return sentBytes / one.size();
    }

    static std::string Text(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    TTemporaryFolder folder;
    TVirtualClock clock;
    TBmcModel model{clock, TBmcSettings{}};
    TSimServer server{model, clock};
    std::vector<int> connected;
    std::map<int, TBytes> received;
};

class SimServerSplitFrame : public SimServer, public ::testing::WithParamInterface<size_t> {};

TEST_P(SimServerSplitFrame, AnotherClientIsAnsweredWhileAFrameIsHalfThere)
{
    const int slow = Connect();
    const int fast = Connect();
    const TBytes slowRequest = VersionRequest(0);
    SendPart(slow, slowRequest, 0, GetParam());
    Round();
    Send(fast, VersionRequest(2));
    Round();
    EXPECT_EQ(AnswerText(fast), Text(BoardTypeAnswer)) << "answered while the other frame is incomplete";
    EXPECT_EQ(AnswerText(slow), "no answer");
    EXPECT_EQ(model.Trace().Lines().size(), 1u) << "only the whole frame reached the model";
    SendPart(slow, slowRequest, GetParam(), slowRequest.size());
    Round();
    EXPECT_EQ(AnswerText(slow), Text(VersionAnswer));
}

// Within the header, the header alone (its data byte missing).
INSTANTIATE_TEST_SUITE_P(Cut, SimServerSplitFrame, ::testing::Values(1u, 3u, simwire::RequestHeaderSize));

struct TStall {
    size_t bytesFirst; // of the frame, sent before the pause
    uint64_t pauseMs;  // virtual time before the rest
    bool dropped;
};

void PrintTo(const TStall& stall, std::ostream* out)
{
    *out << stall.bytesFirst << " bytes, then " << stall.pauseMs << " ms";
}

class SimServerStall : public SimServer, public ::testing::WithParamInterface<TStall> {};

TEST_P(SimServerStall, DropsAClientOnlyWhenItsFrameIsOverdue)
{
    const int stalling = Connect();
    const int other = Connect();
    const TBytes request = VersionRequest(0);
    SendPart(stalling, request, 0, GetParam().bytesFirst);
    Round();
    clock.Advance(GetParam().pauseMs);
    Round();
    EXPECT_EQ(server.ClientCount(), GetParam().dropped ? 1u : 2u);
    if (GetParam().dropped) {
        EXPECT_TRUE(ClosedByServer(stalling));
    } else {
        SendPart(stalling, request, GetParam().bytesFirst, request.size());
        Round();
        EXPECT_EQ(AnswerText(stalling), Text(VersionAnswer));
    }
    Send(other, VersionRequest(2));
    Round();
    EXPECT_EQ(AnswerText(other), Text(BoardTypeAnswer));
}

INSTANTIATE_TEST_SUITE_P(Pause, SimServerStall,
                         ::testing::Values(TStall{3, TSimServer::FrameDeadlineMs, false},
                                           TStall{3, TSimServer::FrameDeadlineMs + 1, true},
                                           TStall{simwire::RequestHeaderSize, TSimServer::FrameDeadlineMs + 1, true},
                                           // between frames a connection may idle as long as it likes
                                           TStall{0, 3600000, false}));

TEST_F(SimServer, FramesSentTogetherAreAnsweredInTurnAndAPartialOneWaits)
{
    const int client = Connect();
    TBytes bytes = VersionRequest(2);
    const TBytes second = VersionRequest(0);
    bytes.insert(bytes.end(), second.begin(), second.end());
    bytes.insert(bytes.end(), second.begin(), second.begin() + 2);
    Send(client, bytes);
    Round();
    EXPECT_EQ(AnswerText(client), Text(BoardTypeAnswer));
    EXPECT_EQ(AnswerText(client), Text(VersionAnswer));
    EXPECT_EQ(AnswerText(client), "no answer");
    SendPart(client, second, 2, second.size());
    Round();
    EXPECT_EQ(AnswerText(client), Text(VersionAnswer));
}

TEST_F(SimServer, ANonFrameEndsOnlyThatConnection)
{
    const int stranger = Connect();
    const int client = Connect();
    Send(stranger, {'G', 'E'}); // not even a whole header: the first byte tells
    Round();
    EXPECT_TRUE(ClosedByServer(stranger));
    Send(client, VersionRequest(0));
    Round();
    EXPECT_EQ(AnswerText(client), Text(VersionAnswer));
    EXPECT_EQ(server.ClientCount(), 1u);
}

// A client that sends requests and never reads the answers: once the socket
// takes no more answers the server stops reading from it, serves the
// others, and drops it when that answer is overdue.
TEST_F(SimServer, AClientThatReadsNoAnswersHoldsUpOnlyItself)
{
    const int greedy = Connect();
    const int other = Connect();
    ASSERT_GT(SendUntilFull(greedy), 0u);
    Send(other, VersionRequest(2));
    Round();
    EXPECT_EQ(AnswerText(other), Text(BoardTypeAnswer));
    clock.Advance(TSimServer::FrameDeadlineMs + 1);
    Round();
    EXPECT_EQ(server.ClientCount(), 1u) << "the greedy client is dropped";
    Send(other, VersionRequest(0));
    Round();
    EXPECT_EQ(AnswerText(other), Text(VersionAnswer));
}

// The same client reading its answers late, within the deadline: the
// requests waiting behind the blocked answer are all answered in the end.
TEST_F(SimServer, AClientThatReadsLateGetsEveryAnswer)
{
    const int late = Connect();
    const size_t requests = SendUntilFull(late);
    ASSERT_GT(requests, 0u);
    size_t answers = 0;
    for (size_t idle = 0; idle < 3; ++idle) {
        // A few rounds between reads, so the answers fill the socket again
        // while requests wait behind them.
        for (int round = 0; round < 4; ++round) Round();
        for (auto answer = Answer(late); answer; answer = Answer(late), idle = 0) {
            EXPECT_EQ(answer->data, VersionAnswer);
            ++answers;
        }
    }
    EXPECT_EQ(answers, requests);
    EXPECT_EQ(server.ClientCount(), 1u);
}

} // namespace
