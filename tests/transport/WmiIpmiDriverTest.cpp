// The Windows IPMI library's requests and answers behind its WMI channel:
// how an entry point's arguments become the method's in-parameters, how the
// out-parameters become the completion code and response, and the handle
// rules of the entry points. A fake channel stands in for COM and WMI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TWmiIpmiDriver.h"
#include "WmiIpmiMessages.h"

namespace {

using TBytes = std::vector<uint8_t>;

// The first two tests check plain conversions: BuildWmiIpmiRequest turns an entry point's
// arguments into a request, and ReadWmiIpmiAnswer turns an answer into a completion code and
// response. The driver tests then run the whole path. Send calls Request on a TWmiIpmiDriver,
// which reaches a TFakeChannel's Invoke and hands back what the fake's reply holds. Tests steer
// the fake through its public fields, also after the driver was built on it, and read its counters
// and recorded requests. The handle from Open links the calls, and RequestFate is asked after a
// failed one.
TEST(WmiIpmiRequest, SplitsNetworkFunctionAndLunAndCarriesTheData)
{
    const struct {
        const char* name;
        uint8_t responder;
        // One byte carries both values: the upper six bits are the network function, the lower two
        // the LUN. 0x1B is 000110 11 in binary, so function 0x06 and LUN 3; 0xB8 gives 0x2E and
        // LUN 0.
        uint8_t netFnLun;
        uint8_t command;
        TBytes data;
        uint8_t networkFunction;
        uint8_t lun;
    } table[] = {
        {"firmware version", 0x20, 0x20, 0x13, {0x00}, 0x08, 0},
        {"graceful reset", 0x20, 0xB8, 0xCC, {0x59, 0x7E, 0x00}, 0x2E, 0},
        {"other LUN and responder", 0x72, 0x1B, 0x01, {}, 0x06, 3},
        {"longest request", 0x20, 0x20, 0x11, TBytes(255, 0xA5), 0x08, 0},
    };
    for (const auto& row : table) {
        // A request without data goes in as a null pointer with length 0 and must come out as an
        // empty array. 255 bytes is the most the one-byte length can express.
        const TWmiIpmiRequest request =
            BuildWmiIpmiRequest(row.responder, row.netFnLun, row.command, row.data.empty() ? nullptr : row.data.data(),
                                static_cast<uint8_t>(row.data.size()));
        EXPECT_EQ(request.networkFunction, row.networkFunction) << row.name;
        EXPECT_EQ(request.lun, row.lun) << row.name;
        EXPECT_EQ(request.command, row.command) << row.name;
        EXPECT_EQ(request.responderAddress, row.responder) << row.name;
        EXPECT_EQ(request.requestData, row.data) << row.name;
    }
}

TEST(WmiIpmiAnswer, CompletionCodeApartAndDataAfterItsCopy)
{
    const struct {
        const char* name;
        // The braces hold whether there is a completion code, the code, whether there is a size,
        // the size, and the data array, whose first byte repeats the code. The size counts that
        // byte too: size 2 over {0x00, 0xAA, 0xBB, 0xCC} leaves only 0xAA as response.
        TWmiIpmiAnswer answer;
        // Counts response bytes without the leading code, so a capacity of 2 still yields {1, 2}
        // from a five-byte array.
        uint16_t capacity;
        int32_t status;
        uint8_t completionCode;
        TBytes data;
    } table[] = {
        {"data after the code", {true, 0x00, true, 4, {0x00, 0x01, 0x02, 0x03}}, 256, 0, 0x00, {0x01, 0x02, 0x03}},
        {"code only", {true, 0xC1, true, 1, {0xC1}}, 256, 0, 0xC1, {}},
        {"size shorter than the array", {true, 0x00, true, 2, {0x00, 0xAA, 0xBB, 0xCC}}, 256, 0, 0x00, {0xAA}},
        {"size missing: the whole array", {true, 0x00, false, 0, {0x00, 0xAA, 0xBB}}, 256, 0, 0x00, {0xAA, 0xBB}},
        {"size beyond the array", {true, 0x00, true, 9, {0x00, 0xAA}}, 256, 0, 0x00, {0xAA}},
        {"empty answer", {true, 0xD5, true, 0, {}}, 256, 0, 0xD5, {}},
        {"cut to the capacity", {true, 0x00, true, 5, {0x00, 1, 2, 3, 4}}, 2, 0, 0x00, {1, 2}},
        {"no completion code", {false, 0x00, true, 2, {0x00, 0xAA}}, 256, WmiStatusNoCompletionCode, 0x77, {}},
    };
    for (const auto& row : table) {
        // A marker that no answer in the table carries. The row without a completion code expects
        // it back, which shows that the failed read did not write the code.
        uint8_t code = 0x77;
        uint8_t data[256] = {};
        // Goes in as the room in the buffer and comes back as the number of response bytes; a
        // failure must leave it at the capacity.
        uint16_t length = row.capacity;
        EXPECT_EQ(ReadWmiIpmiAnswer(row.answer, &code, data, &length), row.status) << row.name;
        EXPECT_EQ(code, row.completionCode) << row.name;
        if (row.status == 0) {
            EXPECT_EQ(TBytes(data, data + length), row.data) << row.name;
        } else {
            EXPECT_EQ(length, row.capacity) << row.name << ": outputs untouched on failure";
        }
    }
    uint8_t code = 0;
    uint16_t length = 256;
    const TWmiIpmiAnswer answer{true, 0, true, 1, {0}};
    // The null buffer is refused although this answer holds only the code and there would be
    // nothing to copy.
    EXPECT_EQ(ReadWmiIpmiAnswer(answer, &code, nullptr, &length), WmiStatusBadArguments);
}

class TFakeChannel : public TWmiIpmiChannel {
public:
    bool Connect() override
    {
        ++connects;
        return driverPresent;
    }
    // Records the request and fills the answer before methodRuns decides the result. A failed call
    // therefore still shows up in requests and still carries a filled answer, so the caller has to
    // go by the return value.
    bool Invoke(const TWmiIpmiRequest& request, TWmiIpmiAnswer& answer) override
    {
        requests.push_back(request);
        answer = reply;
        return methodRuns;
    }
    void Disconnect() override { ++disconnects; }
    TWmiCallFate FailedCallFate() const override { return callFate; }

    // Handed out as it stands, whatever methodRuns says, so a test must set both to describe one
    // failure.
    TWmiCallFate callFate = wmiCallFateUnknown;
    bool driverPresent = true;
    bool methodRuns = true;
    // Size 3 includes the leading code byte, so a caller of the driver sees the two bytes 0x12 and
    // 0x34.
    TWmiIpmiAnswer reply{true, 0x00, true, 3, {0x00, 0x12, 0x34}};
    std::vector<TWmiIpmiRequest> requests;
    int connects = 0;
    int disconnects = 0;
};

// Sends one fixed request, 0x20/0x13 with a single zero byte, so that tests vary only handle and
// responder. The response gets its 256 bytes beforehand because Request writes through a raw
// pointer; afterwards it is cut to the reported length, or emptied on failure so no stale bytes
// are compared.
int32_t Send(TWmiIpmiDriver& driver, int32_t handle, uint8_t responder, TBytes& response, uint8_t& code)
{
    const uint8_t data[] = {0x00};
    response.assign(256, 0);
    uint16_t length = 256;
    const int32_t status =
        driver.Request(handle, responder, 0x20, 0x13, data, sizeof data, &code, response.data(), &length);
    response.resize(status == 0 ? length : 0);
    return status;
}

TEST(WmiIpmiDriver, WithoutTheDriverNothingOpens)
{
    TFakeChannel channel;
    channel.driverPresent = false;
    TWmiIpmiDriver driver(channel);
    EXPECT_EQ(driver.Open(), 0);
    TBytes response;
    uint8_t code = 0;
    EXPECT_EQ(Send(driver, 1, 0x20, response, code), WmiStatusNotOpen);
    // The refusal has to come before the channel is used, not from a failed Invoke.
    EXPECT_TRUE(channel.requests.empty());
}

TEST(WmiIpmiDriver, OneOpenHandleCarriesRequestsUntilClosed)
{
    TFakeChannel channel;
    TWmiIpmiDriver driver(channel);
    const int32_t handle = driver.Open();
    ASSERT_NE(handle, 0);
    EXPECT_EQ(driver.Open(), 0) << "already open";
    // The second Open must be turned down without another Connect.
    EXPECT_EQ(channel.connects, 1);

    TBytes response;
    uint8_t code = 0xFF;
    EXPECT_EQ(Send(driver, handle + 1, 0x20, response, code), WmiStatusNotOpen) << "unknown handle";
    EXPECT_EQ(Send(driver, handle, 0x72, response, code), 0);
    EXPECT_EQ(code, 0x00);
    EXPECT_EQ(response, (TBytes{0x12, 0x34}));
    // Two sends were made, but only the one with the valid handle may reach the channel.
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].responderAddress, 0x72);
    EXPECT_EQ(channel.requests[0].networkFunction, 0x08);
    EXPECT_EQ(channel.requests[0].requestData, (TBytes{0x00}));

    // A failed call must not use up the handle: the Close below still succeeds with it.
    channel.methodRuns = false;
    EXPECT_EQ(Send(driver, handle, 0x20, response, code), WmiStatusInvokeFailed);

    EXPECT_EQ(driver.Close(handle), 0);
    EXPECT_EQ(channel.disconnects, 1);
    EXPECT_EQ(driver.Close(handle), WmiStatusNotOpen);
    EXPECT_EQ(Send(driver, handle, 0x20, response, code), WmiStatusNotOpen);
    EXPECT_EQ(driver.Open(), handle) << "opens again after a close";
}

TEST(WmiIpmiCall, OnlyATimeOutOfTheMethodMayHaveReachedTheBmc)
{
    const struct {
        const char* name;
        // The two ERROR_ rows are Win32 codes wrapped as HRESULTs: 121 is 0x79 and 1460 is 0x5B4,
        // each below 0x8007.
        uint32_t result;
        TWmiCallFate fate;
    } table[] = {
        {"WBEM_E_TIMED_OUT", 0x80043001u, wmiCallMayHaveReached},
        {"ERROR_SEM_TIMEOUT", 0x80070079u, wmiCallMayHaveReached},
        {"ERROR_TIMEOUT", 0x800705B4u, wmiCallMayHaveReached},
        {"WBEM_E_FAILED", 0x80041001u, wmiCallFateUnknown},
        {"WBEM_E_INVALID_PARAMETER", 0x80041008u, wmiCallFateUnknown},
    };
    for (const auto& row : table) EXPECT_EQ(FateOfFailedCall(row.result), row.fate) << row.name;
}

// What the library's fate entry point answers after each kind of failure.
TEST(WmiIpmiDriver, KeepsTheFateOfTheLastFailedRequest)
{
    TFakeChannel channel;
    TWmiIpmiDriver driver(channel);
    const int32_t handle = driver.Open();
    ASSERT_NE(handle, 0);
    TBytes response;
    uint8_t code = 0;
    const struct {
        const char* name;
        bool methodRuns;
        TWmiCallFate callFate;
        bool hasCompletionCode;
        // In the last row the channel reports an unknown fate, yet the driver must answer that the
        // request may have reached the BMC, because the method itself ran.
        int32_t fate;
    } table[] = {
        {"the call timed out", false, wmiCallMayHaveReached, true, wmiCallMayHaveReached},
        {"refused before the call", false, wmiCallNotMade, true, wmiCallNotMade},
        {"the channel cannot say", false, wmiCallFateUnknown, true, wmiCallFateUnknown},
        {"ran but gave no completion code", true, wmiCallFateUnknown, false, wmiCallMayHaveReached},
    };
    for (const auto& row : table) {
        channel.methodRuns = row.methodRuns;
        channel.callFate = row.callFate;
        channel.reply.hasCompletionCode = row.hasCompletionCode;
        EXPECT_NE(Send(driver, handle, 0x20, response, code), 0) << row.name;
        EXPECT_EQ(driver.RequestFate(handle), row.fate) << row.name;
    }
    channel.methodRuns = true;
    channel.reply.hasCompletionCode = true;
    EXPECT_EQ(Send(driver, handle, 0x20, response, code), 0);
    // The expected value comes from the last table row, so reordering the rows changes it. The
    // channel's own callFate is unknown at this point, which shows that the driver kept the
    // earlier fate.
    EXPECT_EQ(driver.RequestFate(handle), wmiCallMayHaveReached) << "an answered request changes nothing";
    EXPECT_EQ(driver.RequestFate(handle + 1), wmiCallFateUnknown) << "a handle that is not open";
}

} // namespace
