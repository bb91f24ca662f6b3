// The emulator's external-BMC link: the byte framing on its own, and bmcsim's
// end of it against a scripted emulator on a loopback socket.
#include "ModelHarness.h"
#include "QemuBmcFrames.h"
#include "TQemuBmcFrontEnd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qemubmc;

namespace {

using TBytes = std::vector<uint8_t>;

// Every frame the reader completes while taking these bytes.
std::vector<TFrame> ReadAll(const TBytes& wire)
{
    // One reader takes the whole wire, so whatever a damaged frame leaves in it carries over to
    // the next frame. The recovery test depends on that.
    TFrameReader reader;
    std::vector<TFrame> frames;
    for (const uint8_t byte : wire) {
        TFrame frame;
        if (reader.Feed(byte, frame)) frames.push_back(frame);
    }
    return frames;
}

} // namespace

TEST(QemuBmcFrames, MessagesAreChecksummedAndEscaped)
{
    struct TCase {
        const char* name;
        TBytes bytes;
        TBytes wire;
    };
    // The checksum brings the sum of the unescaped bytes to a multiple of 0x100. In the plain case
    // 0x01 + 0x18 + 0x01 is 0x1A, and 0xE6 completes it. In the second case the raw bytes sum to
    // 0x20B, so 0xF5 follows. The closing 0xA0 is the message end and is neither summed nor
    // escaped.
    const TCase cases[] = {
        {"plain", {0x01, 0x18, 0x01}, {0x01, 0x18, 0x01, 0xE6, 0xA0}},
        // 0xA0, 0xA1 and 0xAA inside go as 0xAA and the byte with bit 4 set.
        {"special bytes", {0xA0, 0x20, 0xA1, 0xAA}, {0xAA, 0xB0, 0x20, 0xAA, 0xB1, 0xAA, 0xBA, 0xF5, 0xA0}},
        // A checksum that is itself special is escaped too: 0x60 + 0xA0 = 0x100.
        {"special checksum", {0x10, 0x20, 0x30}, {0x10, 0x20, 0x30, 0xAA, 0xB0, 0xA0}},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(EncodeMessage(item.bytes), item.wire);
        const std::vector<TFrame> frames = ReadAll(item.wire);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].kind, TFrameKind::message);
        EXPECT_EQ(frames[0].bytes, item.bytes);
    }
}

TEST(QemuBmcFrames, ReaderDropsDamagedFramesAndKeepsTheNext)
{
    const TBytes good = EncodeMessage({0x07, 0x20, 0x13, 0x00});
    struct TCase {
        const char* name;
        TBytes damaged;
    };
    // Each case is wrong in one way, so one check cannot hide another. The first needs 0xC6 where
    // it has 0x00. In the second, 0x20 + 0xE0 is 0x100, so only the length is wrong. The third has
    // its right checksum, 0xC6, before the dangling escape. The zeros of the last sum to 0, which
    // leaves their number as the fault.
    const TCase cases[] = {
        {"wrong checksum", {0x07, 0x20, 0x13, 0x00, 0x00, 0xA0}},
        {"too short for a message", {0x20, 0xE0, 0xA0}},
        {"escape before the end", {0x07, 0x20, 0x13, 0xC6, 0xAA, 0xA0}},
        {"longer than any request", TBytes(MaxFrameBytes + 8, 0x00)},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.name);
        TBytes wire = item.damaged;
        // Only the overlong case comes without an end mark. It gets one here, or the good message
        // behind it would count as part of the same frame.
        if (wire.back() != MessageEnd) wire.push_back(MessageEnd);
        wire.insert(wire.end(), good.begin(), good.end());
        const std::vector<TFrame> frames = ReadAll(wire);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].bytes, (TBytes{0x07, 0x20, 0x13, 0x00}));
    }
}

TEST(QemuBmcFrames, CommandsCarryNoChecksum)
{
    // The emulator's greeting: version 1, then its capabilities.
    const std::vector<TFrame> frames = ReadAll({0xFF, 0x01, 0xA1, 0x08, 0x14, 0xA1});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].kind, TFrameKind::command);
    EXPECT_EQ(frames[0].bytes, (TBytes{0xFF, 0x01}));
    // 0xA1 ends a command as 0xA0 ends a message. 0x08 + 0x14 is 0x1C, so a reader that applied
    // the message checksum to commands would drop this frame.
    EXPECT_EQ(frames[1].bytes, (TBytes{0x08, 0x14}));
}

namespace {

// The emulator's end of the link: connects, sends frames, reads answers
// with a bound.
class TScriptedEmulator {
public:
    explicit TScriptedEmulator(uint16_t port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // gtest's ASSERT macros cannot stand in a constructor, so the outcome is kept for the test
        // to check.
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~TScriptedEmulator() { ::close(fd); }

    // A failed ASSERT here leaves only this function; the calling test runs on and fails at its
    // next read.
    void Send(const TBytes& wire) { ASSERT_EQ(::send(fd, wire.data(), wire.size(), 0), ssize_t(wire.size())); }

    // The raw bytes up to and including the next message end, or empty when
    // none came within waitMs.
    TBytes ReadRaw(int waitMs)
    {
        TBytes wire;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < until) {
            pollfd watched{fd, POLLIN, 0};
            // Short waits of 20 ms let the loop look at the deadline again even when nothing
            // arrives.
            if (::poll(&watched, 1, 20) <= 0) continue;
            uint8_t byte = 0;
            // One byte at a time, so that bytes behind the message end stay in the socket for the
            // next call. A closed connection gives an empty result at once, and a message cut
            // short by the deadline is thrown away.
            if (::recv(fd, &byte, 1, 0) != 1) return {};
            wire.push_back(byte);
            if (byte == MessageEnd) return wire;
        }
        return {};
    }

    // The next answer's bytes without checksum, or empty.
    TBytes ReadAnswer(int waitMs)
    {
        const std::vector<TFrame> frames = ReadAll(ReadRaw(waitMs));
        // Silence and a damaged answer both come out as empty, so tests that want to prove silence
        // use ReadRaw.
        return frames.size() == 1 ? frames[0].bytes : TBytes{};
    }

    int fd = -1;
    bool connected = false;
};

class QemuBmcLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQemuBmcOptions options;
        bool ok = false;
        std::string error;
        // Port 0 lets the system choose a free port, which the tests then ask from link.Port().
        // This way test runs side by side do not fight over one number. A failed ASSERT in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(ApplyQemuBmcOption("qemu-bmc", "127.0.0.1:0", options, ok, error));
        ASSERT_TRUE(ok) << error;
        ASSERT_TRUE(link.Start(options, harness.model, guard, error)) << error;
        ASSERT_TRUE(link.Running());
    }

    void AdvanceClock(uint64_t milliseconds)
    {
        // The link serves the same model from outside the test's thread, so the clock is moved
        // under the mutex that was handed to link.Start.
        std::lock_guard<std::mutex> lock(guard);
        harness.clock.Advance(milliseconds);
    }

    // The order matters: members are destroyed in reverse, so the link goes first, while the model
    // and the mutex it was given still exist.
    TModelHarness harness;
    std::mutex guard;
    TQemuBmcFrontEnd link;
};

const TBytes GetFirmwareVersion{bmc::NetFnFirmware << 2, bmc::CmdGetFirmwareVersion, 0x00};
const TBytes GetDeviceId{0x06 << 2, 0x01};
const TBytes Greeting{0xFF, 0x01, 0xA1, 0x08, 0x14, 0xA1};

TBytes Message(uint8_t sequence, const TBytes& request)
{
    // The sequence byte goes in before encoding, so it is covered by the checksum and escaped when
    // needed.
    TBytes bytes{sequence};
    bytes.insert(bytes.end(), request.begin(), request.end());
    return EncodeMessage(bytes);
}

} // namespace

TEST_F(QemuBmcLink, AnswersWithTheSequenceAndTheResponseNetFn)
{
    TScriptedEmulator emulator(link.Port());
    ASSERT_TRUE(emulator.connected);
    // Read before anything is sent: this call goes straight to the model without taking the mutex,
    // which is harmless only while the link has no request to serve.
    const TBytes version = harness.Version(); // what the model answers directly
    ASSERT_FALSE(version.empty());
    emulator.Send(Greeting);
    emulator.Send(Message(0x21, GetFirmwareVersion));
    // An answer is the sequence, the response network function, the command, the completion code
    // and then the data. A response's network function is the request's plus one.
    TBytes expected{0x21, (bmc::NetFnFirmware + 1) << 2, bmc::CmdGetFirmwareVersion, 0x00};
    expected.insert(expected.end(), version.begin(), version.end());
    EXPECT_EQ(emulator.ReadRaw(3000), EncodeMessage(expected));

    // A sequence byte that needs escaping comes back as it was sent.
    emulator.Send(Message(0xA0, GetFirmwareVersion));
    const TBytes answer = emulator.ReadAnswer(3000);
    ASSERT_GE(answer.size(), 4u);
    EXPECT_EQ(answer[0], 0xA0);
    EXPECT_EQ(answer[3], 0x00);
}

// The kernel's driver takes a BMC only once it answered Get Device ID.
TEST_F(QemuBmcLink, AnswersGetDeviceId)
{
    TScriptedEmulator emulator(link.Port());
    emulator.Send(Message(0x05, GetDeviceId));
    const TBytes answer = emulator.ReadAnswer(3000);
    // Four bytes come before the data: sequence, network function, command and completion code.
    // Get Device ID then has eleven bytes that every BMC must return.
    ASSERT_GE(answer.size(), 4u + 11u);
    EXPECT_EQ(answer[1], 0x07 << 2);
    EXPECT_EQ(answer[3], 0x00);
    EXPECT_EQ(answer[4 + 4], 0x02); // IPMI 2.0
}

TEST_F(QemuBmcLink, DamagedMessageGetsNoAnswerAndTheNextOneDoes)
{
    TScriptedEmulator emulator(link.Port());
    TBytes damaged = Message(0x01, GetFirmwareVersion);
    damaged[damaged.size() - 2] ^= 0x01; // the checksum
    emulator.Send(damaged);
    emulator.Send(Message(0x02, GetFirmwareVersion));
    const TBytes answer = emulator.ReadAnswer(3000);
    ASSERT_FALSE(answer.empty());
    // The first answer to arrive already belongs to the second message, which shows that the
    // damaged one was passed over without an error reply.
    EXPECT_EQ(answer[0], 0x02);
}

TEST_F(QemuBmcLink, SilentWhileTheBmcResetsThenAnswersAgain)
{
    TScriptedEmulator emulator(link.Port());
    // The same request as TModelHarness::Reset sends by default, with 32473 as D9 7E 00.
    const TBytes reset{bmc::NetFnOem << 2, bmc::CmdGracefulReset, 0xD9, 0x7E, 0x00, 0x06, 0x43, 0x00};
    emulator.Send(Message(0x10, reset));
    const TBytes accepted = emulator.ReadAnswer(3000);
    ASSERT_GE(accepted.size(), 4u);
    EXPECT_EQ(accepted[3], 0x00);

    emulator.Send(Message(0x11, GetFirmwareVersion));
    // Silence can only be shown by waiting it out, so each of these checks costs its full 300 ms
    // of real time.
    EXPECT_TRUE(emulator.ReadRaw(300).empty());
    emulator.Send(Message(0x13, GetDeviceId));
    EXPECT_TRUE(emulator.ReadRaw(300).empty());

    // Only virtual time passes here: 30000 ms for the reset and 1000 more, without any real wait.
    AdvanceClock(harness.model.Settings().resetTimeMs + 1000);
    emulator.Send(Message(0x12, GetFirmwareVersion));
    const TBytes answer = emulator.ReadAnswer(3000);
    ASSERT_FALSE(answer.empty());
    // Sequence 0x12 coming first also shows that the requests sent during the reset were dropped
    // and not kept for later: otherwise 0x11 or 0x13 would be read here.
    EXPECT_EQ(answer[0], 0x12);
}

TEST_F(QemuBmcLink, ReconnectingEmulatorIsServed)
{
    TScriptedEmulator first(link.Port());
    first.Send(Message(0x01, GetFirmwareVersion));
    ASSERT_FALSE(first.ReadAnswer(3000).empty());
    // The first connection stays open until the test ends, so the link has to turn to the new one
    // without having seen the old one close.
    TScriptedEmulator second(link.Port());
    second.Send(Greeting);
    second.Send(Message(0x02, GetFirmwareVersion));
    const TBytes answer = second.ReadAnswer(3000);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], 0x02);
}

TEST(QemuBmcOptions, OnlyLoopbackAddressesAreTaken)
{
    struct TCase {
        const char* value;
        bool taken;
    };
    const TCase cases[] = {{"127.0.0.1:0", true},    {"127.3.4.5:9002", true}, {"10.0.0.1:9002", false},
                           {"0.0.0.0:9002", false},  {"127.0.0.1", false},     {"127.0.0.1:70000", false},
                           {"localhost:9002", false}};
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.value);
        TQemuBmcOptions options;
        bool ok = false;
        std::string error;
        // The return value says that the option's name was recognised, which holds for refused
        // values too; the verdict on the value is in ok. Any 127.x.x.x address passes, while a
        // missing port, a port above 65535 and a host name do not.
        EXPECT_TRUE(ApplyQemuBmcOption("qemu-bmc", item.value, options, ok, error));
        EXPECT_EQ(ok, item.taken);
    }
}
