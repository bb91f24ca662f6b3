// The OS-driver library as built, driven through its call table by a
// scripted kernel IPMI device: addresses and message ids, slow, lost, late,
// stale and cut answers, interrupted calls, the driver's own completion
// codes while the BMC resets, a device that goes away and comes back, and
// the reasons an open fails.
#if defined(__linux__) // the library exists where the kernel IPMI device does
#include <gtest/gtest.h>

#include <errno.h>
#include <linux/ipmi.h>
#include <stdlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "LoadedLibrary.h"
#include "TScriptedIpmiDevice.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Status numbers of the library.
enum {
    // RequestThrough hands back response bytes only with this status; with each of the others the
    // response vector comes out empty.
    Answered = 0,
    SendFailed = 1,
    NoAnswer = 2,
    EmptyAnswer = 4,
    Truncated = 6,
    DeviceGone = 7,
};

// Counted on the scripted device's clock, device.nowMs. The exchange rows bracket it: an answer
// after 5500 ms is taken, one after 7000 ms is not.
const long long WaitMs = 6000; // the library's wait for an answer

// Each test loads the library anew and points it at its own scripted device. Tests open the handle
// themselves, because some must change the device's nodes first.
class SysDrvFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops before any entry is used; dlerror() then gives the loader's reason when the
        // library could not be loaded.
        ASSERT_TRUE(library.Complete()) << dlerror();
        useDevice = library.Entry<TSysUseDeviceEntry>(SYS_USE_DEVICE_ENTRY);
        ASSERT_NE(useDevice, nullptr);
        // The table is a member, not a local of SetUp, so the address handed to the library stays
        // valid until TearDown withdraws it.
        table = device.Table();
        useDevice(&table);
        // A value inherited from the calling shell would switch the notes on and break the pass
        // that expects a silent stderr.
        unsetenv("TARVIK_SYSDRV_DEBUG");
    }
    void TearDown() override
    {
        // Zero means no open handle. The close comes before useDevice(nullptr), so it still
        // happens with the scripted device in place. A test that closes the handle itself must set
        // it back to 0, or it would be closed twice.
        if (handle != 0) library.close(handle);
        useDevice(nullptr);
        // The environment belongs to the whole process, so a value set by one test would otherwise
        // reach the next.
        unsetenv("TARVIK_SYSDRV_DEBUG");
    }

    int32_t Request(uint8_t netFnLun, uint8_t command, const TBytes& data, uint8_t& completionCode, TBytes& response)
    {
        return RequestThrough(library, handle, netFnLun, command, data, completionCode, response);
    }

    // Declared first and therefore destroyed last: the library is unloaded only after the device
    // and its table are gone, by which time TearDown has already detached them.
    TLoadedLibrary library{BinderyLibrary("SysDrv", "libsysdrv.so")};
    TSysUseDeviceEntry useDevice = nullptr;
    TScriptedIpmiDevice device;
    TSysDevice table{};
    int32_t handle = 0;
};

struct TExchangeCase {
    const char* name;
    // Runs after the open has succeeded, so a row can break the device without affecting the open.
    std::function<void(TScriptedIpmiDevice&)> script;
    int32_t status;
    // Codes made by the driver itself, 0xC3 and 0xFF in the table, count as answers and must
    // arrive unchanged instead of turning into NoAnswer.
    uint8_t completionCode; // when answered
    TBytes data;            // when answered
    // Both bounds are equal in each row, so the elapsed time on the device's clock must match to
    // the millisecond.
    long long minimumMs;
    long long maximumMs;
};

inline void PrintTo(const TExchangeCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// Counts up from first and wraps at 256: Bytes(256, 3) starts with 3 and ends with 2, since 3 +
// 255 = 258.
TBytes Bytes(size_t count, uint8_t first)
{
    TBytes bytes(count);
    for (size_t index = 0; index < count; ++index) bytes[index] = static_cast<uint8_t>(first + index);
    return bytes;
}

// Every request is answered the same way.
std::function<void(TScriptedIpmiDevice&)> Answering(uint8_t completionCode, TBytes data, long long delayMs = 0)
{
    // Captures by value, in both lambdas, because they run long after Answering has returned and
    // its parameters are gone.
    return [=](TScriptedIpmiDevice& device) {
        device.onSend = [=](TScriptedIpmiDevice& self, const TSentIpmiRequest& request) {
            self.Answer(request, completionCode, data, delayMs);
        };
    };
}

// Installs no onSend handler, so no answer is scripted and the library has to sit out its whole
// wait.
void Silent(TScriptedIpmiDevice&) {}

// The length rows pin the limit: 256 data bytes come back whole, while 257 and 300 end as
// Truncated. The completion code is not counted in these lengths.
const TExchangeCase ExchangeCases[] = {
    {"AnswerAtOnce", Answering(0x00, {1, 2, 3}), Answered, 0x00, {1, 2, 3}, 0, 0},
    {"SlowAnswerWithinTheWait", Answering(0x00, {9}, 5500), Answered, 0x00, {9}, 5500, 5500},
    {"AnswerLost", Silent, NoAnswer, 0, {}, WaitMs, WaitMs},
    {"AnswerAfterTheWait", Answering(0x00, {9}, 7000), NoAnswer, 0, {}, WaitMs, WaitMs},
    {"StaleAnswerBeforeOurs",
     [](TScriptedIpmiDevice& device) {
         device.onSend = [](TScriptedIpmiDevice& self, const TSentIpmiRequest& request) {
             // Arrives first but carries the previous id. A library that took whatever came first
             // would report 0xC0 after 10 ms; the row wants 0x11 after 20 ms.
             self.Answer(request, 0xC0, {0xBA, 0xD0}, 10, request.messageId - 1);
             self.Answer(request, 0x00, {0x11}, 20);
         };
     },
     Answered,
     0x00,
     {0x11},
     20,
     20},
    {"OnlyAStaleAnswer",
     [](TScriptedIpmiDevice& device) {
         device.onSend = [](TScriptedIpmiDevice& self, const TSentIpmiRequest& request) {
             // Dropping a foreign answer must not restart the wait: beginning again at 10 ms would
             // end at 6010 ms, and the row allows exactly 6000.
             self.Answer(request, 0x00, {0xBA, 0xD0}, 10, request.messageId + 1000);
         };
     },
     NoAnswer,
     0,
     {},
     WaitMs,
     WaitMs},
    {"EventBeforeOurAnswer",
     [](TScriptedIpmiDevice& device) {
         device.onSend = [](TScriptedIpmiDevice& self, const TSentIpmiRequest& request) {
             // The event bears the request's own message id, so comparing ids is not enough; the
             // receive type has to be checked too.
             self.Answer(request, 0x00, {0xE1}, 5, request.messageId);
             // Must stand before the next Answer call, while back() is still the event and not the
             // real answer.
             self.queue.back().receiveType = IPMI_ASYNC_EVENT_RECV_TYPE;
             self.Answer(request, 0x00, {0x22}, 8);
         };
     },
     Answered,
     0x00,
     {0x22},
     8,
     8},
    {"CutAnswer", Answering(0x00, Bytes(300, 0)), Truncated, 0, {}, 0, 0},
    {"AnswerLongerThanTheBuffer", Answering(0x00, Bytes(257, 0)), Truncated, 0, {}, 0, 0},
    {"AnswerThatFillsTheBuffer", Answering(0x00, Bytes(256, 3)), Answered, 0x00, Bytes(256, 3), 0, 0},
    {"AnswerWithoutCompletionCode",
     [](TScriptedIpmiDevice& device) {
         device.onSend = [](TScriptedIpmiDevice& self, const TSentIpmiRequest& request) {
             self.Answer(request, 0x00, {});
             // Even an answer without data bytes holds its completion code, so the message has to
             // be cleared to become truly empty.
             self.queue.back().data.clear();
         };
     },
     EmptyAnswer,
     0,
     {},
     0,
     0},
    {"InterruptedCallsAreResumed",
     [](TScriptedIpmiDevice& device) {
         // Answering only builds a script; the second pair of parentheses applies it to this
         // device at once.
         Answering(0x00, {7, 7}, 30)(device);
         // Two interruptions each of send, poll and receive must stay invisible: the answer still
         // comes at 30 ms, and the test later finds just one sent request.
         device.sendInterruptions = 2;
         device.pollInterruptions = 2;
         device.receiveInterruptions = 2;
     },
     Answered,
     0x00,
     {7, 7},
     30,
     30},
    {"DriversTimeoutWhileTheBmcResets", Answering(0xC3, {}, 5000), Answered, 0xC3, {}, 5000, 5000},
    {"DriversUnspecifiedErrorWhileTheBmcResets", Answering(0xFF, {}, 100), Answered, 0xFF, {}, 100, 100},
    {"DeviceGoneAtSend", [](TScriptedIpmiDevice& device) { device.gone = true; }, DeviceGone, 0, {}, 0, 0},
    {"DeviceGoneWhileWaiting",
     [](TScriptedIpmiDevice& device) {
         // The send itself succeeds and the device vanishes afterwards, so the loss shows up
         // during the wait. It must end the request at 0 ms, not after the full 6000.
         device.onSend = [](TScriptedIpmiDevice& self, const TSentIpmiRequest&) { self.gone = true; };
     },
     DeviceGone,
     0,
     {},
     0,
     0},
    {"DriverRefusesTheRequest",
     [](TScriptedIpmiDevice& device) { device.sendError = EINVAL; },
     SendFailed,
     0,
     {},
     0,
     0},
};

} // namespace

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SysDrvExchange : public SysDrvFixture, public ::testing::WithParamInterface<TExchangeCase> {};

TEST_P(SysDrvExchange, AnswersOnlyWithItsOwnWholeAnswerWithinTheWait)
{
    const TExchangeCase& row = GetParam();
    handle = library.open();
    ASSERT_NE(handle, 0);
    row.script(device);
    const long long startMs = device.nowMs;
    uint8_t completionCode = 0;
    TBytes response;
    EXPECT_EQ(Request(0x18, 0x01, {0x5A}, completionCode, response), row.status);
    const long long elapsedMs = device.nowMs - startMs;
    EXPECT_GE(elapsedMs, row.minimumMs);
    EXPECT_LE(elapsedMs, row.maximumMs);
    // In the other rows the completion code and data are mere fillers and are not compared.
    if (row.status == Answered) {
        EXPECT_EQ(completionCode, row.completionCode);
        EXPECT_EQ(response, row.data);
        // One request may reach the device only once, even when the calls around it were
        // interrupted.
        ASSERT_EQ(device.sent.size(), 1u);
        EXPECT_EQ(device.sent[0].data, TBytes{0x5A});
    }
}

INSTANTIATE_TEST_SUITE_P(ScriptedDevice, SysDrvExchange, ::testing::ValuesIn(ExchangeCases),
                         [](const ::testing::TestParamInfo<TExchangeCase>& info) { return info.param.name; });

TEST_F(SysDrvFixture, RequestsGoToTheBmcOrThroughIpmbEachWithItsOwnId)
{
    handle = library.open();
    ASSERT_NE(handle, 0);
    Answering(0x00, {0x42})(device);
    uint8_t completionCode = 0;
    uint8_t buffer[TARVIK_RESPONSE_CAPACITY];
    uint16_t length = sizeof buffer;
    const uint8_t data[] = {1, 2};
    // The combined byte splits into netFn and LUN: 0x21 >> 2 is 0x08 and 0x21 & 3 is 1, as checked
    // below.
    EXPECT_EQ(library.request(handle, 0x21, 0x13, data, 2, &completionCode, buffer, &length), Answered);
    // The length goes in as the buffer's capacity and comes back as the answer's size, here 1, so
    // it must be restored before each call.
    length = sizeof buffer;
    // 0x2C is the slave address; 0x1A splits into netFn 0x06 and LUN 2. Only one of the two data
    // bytes is passed on.
    EXPECT_EQ(library.ipmbRequest(handle, 0x2C, 0x1A, 0x99, data, 1, &completionCode, buffer, &length), Answered);
    length = sizeof buffer;
    EXPECT_EQ(library.request(handle, 0x20, 0x12, nullptr, 0, &completionCode, buffer, &length), Answered);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(buffer[0], 0x42);

    ASSERT_EQ(device.sent.size(), 3u);
    const TSentIpmiRequest& direct = device.sent[0];
    EXPECT_EQ(direct.addressType, IPMI_SYSTEM_INTERFACE_ADDR_TYPE);
    EXPECT_EQ(direct.channel, IPMI_BMC_CHANNEL);
    EXPECT_EQ(direct.lun, 1);
    EXPECT_EQ(direct.netFn, 0x08);
    EXPECT_EQ(direct.command, 0x13);
    EXPECT_EQ(direct.data, (TBytes{1, 2}));
    const TSentIpmiRequest& bridged = device.sent[1];
    EXPECT_EQ(bridged.addressType, IPMI_IPMB_ADDR_TYPE);
    EXPECT_EQ(bridged.channel, 0);
    EXPECT_EQ(bridged.slaveAddress, 0x2C);
    EXPECT_EQ(bridged.lun, 2);
    EXPECT_EQ(bridged.netFn, 0x06);
    EXPECT_EQ(bridged.data, TBytes{1});
    EXPECT_TRUE(device.sent[2].data.empty());
    // All three pairs are compared, across both entry points; the ids need only differ, not follow
    // each other.
    EXPECT_NE(device.sent[0].messageId, device.sent[1].messageId);
    EXPECT_NE(device.sent[1].messageId, device.sent[2].messageId);
    EXPECT_NE(device.sent[0].messageId, device.sent[2].messageId);
}

// The answer to a request that timed out arrives during the next one: it
// is dropped, and the next request gets its own answer.
TEST_F(SysDrvFixture, LateAnswerOfATimedOutRequestIsNotTaken)
{
    handle = library.open();
    ASSERT_NE(handle, 0);
    int sends = 0;
    device.onSend = [&sends](TScriptedIpmiDevice& self, const TSentIpmiRequest& request) {
        if (++sends == 1) {
            // Due at 8000 ms. The first request gives up at 6000, the second is sent then and gets
            // its own answer at 9000, so the late one arrives in the middle of the second wait.
            self.Answer(request, 0x00, {0x0E, 0x0E}, WaitMs + 2000);
        } else {
            self.Answer(request, 0x00, {0x02}, 3000);
        }
    };
    uint8_t completionCode = 0;
    TBytes response;
    EXPECT_EQ(Request(0x20, 0x13, {}, completionCode, response), NoAnswer);
    EXPECT_EQ(Request(0x20, 0x12, {}, completionCode, response), Answered);
    EXPECT_EQ(response, TBytes{0x02});
    EXPECT_TRUE(device.queue.empty()) << "the late answer was read and dropped";
}

// While the BMC resets the device may go away; the handle opens it again on
// a later request once it is back.
TEST_F(SysDrvFixture, VanishedDeviceIsOpenedAgainWhenItIsBack)
{
    handle = library.open();
    ASSERT_NE(handle, 0);
    Answering(0x00, {0x01})(device);
    uint8_t completionCode = 0;
    TBytes response;
    device.gone = true;
    EXPECT_EQ(Request(0x20, 0x13, {}, completionCode, response), DeviceGone);
    // The dead file is closed at once, while the handle number stays valid for later requests.
    EXPECT_EQ(device.closes, 1);
    device.gone = false;
    // The device works again but has no node yet, so the attempt to reopen fails and nothing is
    // added to opened.
    device.nodes.clear();
    EXPECT_EQ(Request(0x20, 0x13, {}, completionCode, response), DeviceGone);
    EXPECT_EQ(device.opened.size(), 1u);
    device.nodes["/dev/ipmi/0"] = 0;
    EXPECT_EQ(Request(0x20, 0x13, {}, completionCode, response), Answered);
    EXPECT_EQ(response, TBytes{0x01});
    ASSERT_EQ(device.opened.size(), 2u);
    EXPECT_EQ(device.opened[1], "/dev/ipmi/0");
}

struct TOpenCase {
    const char* name;
    // Maps a path to 0 when it can be opened, or to the errno its open fails with; a path left out
    // does not exist.
    std::map<std::string, int> nodes;
    const char* opened; // nullptr: RawOpen returns 0
    std::vector<std::string> reasonParts;
};

inline void PrintTo(const TOpenCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// The first three rows drop one leading node at a time, which fixes the search order: /dev/ipmi0,
// /dev/ipmi/0, /dev/ipmidev/0.
const TOpenCase OpenCases[] = {
    {"FirstNode", {{"/dev/ipmi0", 0}, {"/dev/ipmi/0", 0}}, "/dev/ipmi0", {}},
    {"SecondNode", {{"/dev/ipmi/0", 0}, {"/dev/ipmidev/0", 0}}, "/dev/ipmi/0", {}},
    {"ThirdNode", {{"/dev/ipmidev/0", 0}}, "/dev/ipmidev/0", {}},
    {"NoNodeAtAll", {}, nullptr, {"no IPMI device", "ipmi_devintf", "ipmi_si", "modprobe"}},
    {"NoPermission", {{"/dev/ipmi0", EACCES}}, nullptr, {"no permission", "/dev/ipmi0", "root"}},
    {"NoPermissionOnTheSecondNode", {{"/dev/ipmi/0", EPERM}}, nullptr, {"no permission", "/dev/ipmi/0"}},
    {"NoInterfaceBehindTheNode", {{"/dev/ipmi0", ENXIO}}, nullptr, {"/dev/ipmi0", "no IPMI interface", "ipmi_si"}},
};

class SysDrvOpen : public SysDrvFixture, public ::testing::WithParamInterface<TOpenCase> {};

TEST_P(SysDrvOpen, OpensTheFirstNodeOrTellsWhyNot)
{
    const TOpenCase& row = GetParam();
    device.nodes = row.nodes;
    // The quiet pass comes first in the same loaded library, so the variable must take effect even
    // when set after an earlier open.
    for (const bool notesWanted : {false, true}) {
        if (notesWanted) setenv("TARVIK_SYSDRV_DEBUG", "1", 1);
        // Leaves only this pass's opens to count; otherwise the second pass would find two.
        device.opened.clear();
        ::testing::internal::CaptureStderr();
        handle = library.open();
        // The capture ends before any assertion can leave the test, so stderr is never left
        // redirected.
        const std::string notes = ::testing::internal::GetCapturedStderr();
        if (row.opened) {
            ASSERT_NE(handle, 0);
            ASSERT_EQ(device.opened.size(), 1u);
            EXPECT_EQ(device.opened[0], row.opened);
            EXPECT_EQ(notes, "");
            library.close(handle);
            handle = 0;
            continue;
        }
        EXPECT_EQ(handle, 0);
        // The reason is kept for the program either way.
        const auto lastError = library.Entry<TLastErrorEntry>("SysDrvLastError");
        ASSERT_NE(lastError, nullptr);
        char reason[TARVIK_LAN_FAILURE_CAPACITY] = {};
        EXPECT_GT(lastError(reason, sizeof reason), 0);
        // rfind with position 0 matches only at the very start, which makes it a prefix test.
        EXPECT_EQ(std::string(reason).rfind("RawOpen: ", 0), 0u) << reason;
        for (const std::string& part : row.reasonParts)
            EXPECT_NE(std::string(reason).find(part), std::string::npos) << reason;
        if (!notesWanted) {
            EXPECT_EQ(notes, "") << "quiet unless asked";
            continue;
        }
        // The note on stderr has the same form as the kept reason, with "sysdrv: " in front.
        EXPECT_EQ(notes.rfind("sysdrv: RawOpen: ", 0), 0u) << notes;
        for (const std::string& part : row.reasonParts) EXPECT_NE(notes.find(part), std::string::npos) << notes;
    }
}

INSTANTIATE_TEST_SUITE_P(DeviceNodes, SysDrvOpen, ::testing::ValuesIn(OpenCases),
                         [](const ::testing::TestParamInfo<TOpenCase>& info) { return info.param.name; });

#endif
