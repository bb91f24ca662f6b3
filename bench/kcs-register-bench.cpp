// Cost of the KCS state machine per request byte: whole requests through
// the simulated register pair by KcsTransact, beside a bare loop that makes
// the same register accesses in the same order with no state logic (no
// flag checks, waits, clock readings or recovery). Both drive the same
// simulated BMC side, so the difference is the state machine's own work.
// Last, the read phase's register operations per answer byte.
// Usage: kcs-register-bench [requests per size]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KcsPort.h"
#include "TKcsBmcSide.h"
#include "TKcsSimPorts.h"
#include "common/Clock.h"

namespace {

// Answers every request with a completion code and a fixed number of bytes.
class TFixedResponder : public TKcsResponder {
public:
    explicit TFixedResponder(size_t dataLength) : dataLength(dataLength) {}
    bool Respond(const TKcsBytes& request, TKcsBytes& response) override
    {
        response.assign(3 + dataLength, 0x5A);
        response[0] = static_cast<uint8_t>(request[0] + 4);
        response[1] = request[1];
        response[2] = 0;
        return true;
    }

private:
    size_t dataLength;
};

// The register accesses of one whole transfer, unconditionally.
void BareTransfer(TKcsBmcSide& bmc, const std::vector<uint8_t>& request, size_t responseBytes)
{
    bmc.WriteCommand(0x61);
    (void)bmc.ReadStatus();
    for (size_t index = 0; index + 1 < request.size(); ++index) {
        bmc.WriteData(request[index]);
        (void)bmc.ReadStatus();
    }
    bmc.WriteCommand(0x62);
    (void)bmc.ReadStatus();
    bmc.WriteData(request.back());
    for (size_t index = 0; index < responseBytes; ++index) {
        (void)bmc.ReadStatus();
        (void)bmc.ReadData();
        bmc.WriteData(0x68);
    }
    (void)bmc.ReadStatus();
    (void)bmc.ReadData();
}

struct TFigures {
    double operationsPerRequest;
    double nsPerRequest;
};

template <typename TRun>
TFigures Measure(TKcsBmcSide& bmc, unsigned requests, TRun run)
{
    const uint64_t operationsBefore = bmc.Counts().Operations();
    const auto start = std::chrono::steady_clock::now();
    for (unsigned index = 0; index < requests; ++index) run();
    const auto end = std::chrono::steady_clock::now();
    const double ns = std::chrono::duration<double, std::nano>(end - start).count();
    return {double(bmc.Counts().Operations() - operationsBefore) / requests, ns / requests};
}

// Register operations per answer byte of the read phase alone: two answers
// of different lengths to the same request differ only there.
double ReadPhaseOperationsPerByte(TClock& clock)
{
    const std::vector<uint8_t> request(2, 0x11);
    double perRequest[2];
    const size_t answers[2] = {4, 255};
    for (int which = 0; which < 2; ++which) {
        TFixedResponder responder(answers[which]);
        TKcsBmcSide bmc(responder);
        TKcsSimPorts ports(bmc, clock, 5000, 20000);
        uint8_t response[3 + 256];
        unsigned length = 0;
        perRequest[which] =
            Measure(bmc, 100, [&] {
                (void)KcsTransact(&ports.Ports(), request.data(), 2, response, sizeof response, &length);
            }).operationsPerRequest;
    }
    return (perRequest[1] - perRequest[0]) / double(answers[1] - answers[0]);
}

} // namespace

int main(int argumentCount, char** arguments)
{
    const unsigned requests = argumentCount > 1 ? static_cast<unsigned>(std::atoi(arguments[1])) : 20000;
    const size_t sizes[][2] = {{0, 4}, {32, 4}, {195, 4}, {255, 4}, {0, 255}};
    TSystemClock clock;
    std::printf("%-12s %-12s %8s | %-28s | %-28s | %s\n", "request data", "answer data", "bytes",
                "state machine: ops/byte  ns/req", "bare loop:     ops/byte  ns/req", "ns/byte state-bare");
    for (const auto& size : sizes) {
        const size_t requestData = size[0];
        const size_t answerData = size[1];
        const std::vector<uint8_t> request(2 + requestData, 0x11);
        const size_t bytes = request.size() + 3 + answerData; // what crosses the data register
        TFixedResponder responder(answerData);
        TKcsBmcSide bmc(responder);
        TKcsSimPorts ports(bmc, clock, 5000, 20000);
        uint8_t response[3 + 256];
        unsigned length = 0;
        int failures = 0;
        const TFigures machine = Measure(bmc, requests, [&] {
            failures += KcsTransact(&ports.Ports(), request.data(), static_cast<unsigned>(request.size()), response,
                                    sizeof response, &length) != KcsOk;
        });
        const TFigures bare = Measure(bmc, requests, [&] { BareTransfer(bmc, request, 3 + answerData); });
        if (failures != 0 || bmc.Counts().errorExits != 0) {
            std::fprintf(stderr, "transfers failed: %d\n", failures);
            return 1;
        }
        std::printf("%-12zu %-12zu %8zu | %14.2f %12.0f | %14.2f %12.0f | %.2f\n", requestData, answerData, bytes,
                    machine.operationsPerRequest / bytes, machine.nsPerRequest, bare.operationsPerRequest / bytes,
                    bare.nsPerRequest, (machine.nsPerRequest - bare.nsPerRequest) / bytes);
    }
    std::printf("read phase: %.2f register operations per answer byte (the interface needs 3)\n",
                ReadPhaseOperationsPerByte(clock));
    return 0;
}
