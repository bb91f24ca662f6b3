// An in-process transport for the command tests: it keeps every attempt
// the commands make and answers each from a queue, then from a standing
// answer, in place of a library.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/TFirmwareCommands.h"
#include "frame/CommandChannelSetup.h"
#include "output/TMessenger.h"
#include "common/Clock.h"
#include "settings/TConfiguration.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"

using TBytes = std::vector<uint8_t>;

struct TSentRequest {
    uint8_t slaveAddress;
    uint8_t netFnLun;
    uint8_t command;
    TBytes data;
    uint16_t retries;
    uint16_t retryWaitMs;
    uint8_t awaited;
};

struct TScriptedAnswer {
    uint32_t status; // attempt error number; 0 when the BMC answered
    uint8_t completionCode;
    TBytes response;
};

class TRecordingTransport : public TMessagingInterfaces {
public:
    TRecordingTransport() : TMessagingInterfaces(0) {}

    TResult ExecuteRequest(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, TIpmiRequest* request) override
    {
        sent.push_back({slaveAddress, netFnLun, command,
                        TBytes(request->requestData, request->requestData + request->requestLength),
                        request->requestRetries, request->retryWaitMs, request->awaitedCompletionCode});
        TScriptedAnswer answer = standing;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        request->completionCode = answer.status == 0 ? answer.completionCode : 0xFF;
        if (answer.status != 0) return answer.status;
        std::copy(answer.response.begin(), answer.response.end(), request->responseData);
        request->responseLength = static_cast<uint16_t>(answer.response.size());
        return 0;
    }

    std::vector<TSentRequest> sent;
    std::deque<TScriptedAnswer> answers;
    TScriptedAnswer standing = {0, 0x00, {}};
};

// The process-wide objects, the recording transport in gTransport and in
// the command channel, the command set built over that channel, a virtual
// clock and the console in debug mode.
class TCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        objects.emplace();
        ASSERT_TRUE(objects->ok);
        gFirmwareUpdater->LoadTimings(nullptr);
        gFirmwareUpdater->Timings().IPMICommandRetry = 2;
        gMessenger->SetMode(modeDebug);
        SetPlatformClock(&clock);
        transport = new TRecordingTransport();
        gTransport = transport;
        ConnectCommandChannel(OpenBmcSlaveAddress);
    }

    void TearDown() override
    {
        CloseCommandChannel();
        SetPlatformClock(nullptr);
        objects.reset();
    }

    std::optional<TProcessObjects> objects;
    TCapturedConsole console;
    TVirtualClock clock;
    TRecordingTransport* transport = nullptr;
    TFirmwareCommands commands{ProcessCommandChannel()};
};

inline std::string HexText(const TBytes& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}
