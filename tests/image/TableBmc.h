// A BMC for unit tests that answers Get Firmware Version from a table, put
// into gTransport so the commands run unchanged down to the single attempt;
// and the process objects (with a virtual clock) that those commands need.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "frame/CommandChannelSetup.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "common/Clock.h"
#include "settings/TConfiguration.h"
#include "support/ProcessObjects.h"
#include "transport/TMessagingInterfaces.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

const uint8_t GetFirmwareVersionCommand = 0x13;
const uint8_t SelectorFirmware = 0;
const uint8_t SelectorBoot = 1;
const uint8_t SelectorBoardType = 2;

class TTableBmc : public TMessagingInterfaces {
public:
    explicit TTableBmc(uint32_t interfaceKind = interfaceKcsDefault) : TMessagingInterfaces(interfaceKind) {}

    // Answers the selector with completion code cc and these bytes.
    void Answer(uint8_t selector, const std::vector<uint8_t>& data, uint8_t cc = 0x00)
    {
        answers[selector] = TEntry{cc, data};
    }
    // A selector without an entry is not answered at all (a transport failure).
    void Silence(uint8_t selector) { answers.erase(selector); }
    int Asked(uint8_t selector) const
    {
        const auto found = asked.find(selector);
        return found == asked.end() ? 0 : found->second;
    }

    TResult ExecuteRequest(uint8_t, uint8_t netFnLun, uint8_t command, TIpmiRequest* request) override
    {
        if (netFnLun != 0x20 || command != GetFirmwareVersionCommand || request->requestLength < 1) {
            return attemptNotOpen;
        }
        const uint8_t selector = request->requestData[0];
        ++asked[selector];
        const auto found = answers.find(selector);
        if (found == answers.end()) return attemptNotOpen;
        request->completionCode = found->second.completionCode;
        request->responseLength = static_cast<uint16_t>(found->second.data.size());
        for (size_t index = 0; index < found->second.data.size(); ++index) {
            request->responseData[index] = found->second.data[index];
        }
        return attemptAnswered;
    }

private:
    struct TEntry {
        uint8_t completionCode;
        std::vector<uint8_t> data;
    };
    std::map<uint8_t, TEntry> answers;
    std::map<uint8_t, int> asked;
};

// The process-wide objects of one test, with the table BMC as transport and
// a virtual clock for the retry pauses; all undone on destruction.
class TBmcObjects {
public:
    explicit TBmcObjects(uint32_t interfaceKind = interfaceKcsDefault, bool withTransport = true)
    {
        SetPlatformClock(&clock);
        gConfiguration->SetInterfaceKind(interfaceKind);
        if (withTransport) {
            bmc = new TTableBmc(interfaceKind);
            gTransport = bmc;
        }
        ConnectCommandChannel(0);
    }
    ~TBmcObjects()
    {
        CloseCommandChannel();
        SetPlatformClock(nullptr);
    }
    TBmcObjects(const TBmcObjects&) = delete;
    TBmcObjects& operator=(const TBmcObjects&) = delete;

    TTableBmc& Bmc() { return *bmc; }
    TVirtualClock clock;

private:
    TProcessObjects process;
    TTableBmc* bmc = nullptr;
};
