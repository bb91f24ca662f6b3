// The KCS entry points of the simulator-backed transport libraries: a table
// of open connections to bmcsim behind the handles, each request forwarded
// over the platform's link (TSimLink.h).
#include "TSimLink.h"

#include <cstdint>
#include <mutex>

#ifdef _WIN32
#define SIMDRV_EXPORT extern "C" __declspec(dllexport)
#else
#define SIMDRV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Handles run from 1 to this number, because RawOpen returns 0 for failure.
constexpr int MaximumHandles = 8;
constexpr int32_t StatusNoAnswer = 1;
constexpr int32_t StatusBadArguments = 3;
constexpr int32_t StatusNotOpen = 4;
constexpr int32_t StatusConnectionLost = 5;

// The fate values of the transport ABI (contracts/TransportAbi.h).
constexpr int32_t FateNotDelivered = 1;
constexpr int32_t FateMayHaveReached = 2;

std::mutex handlesGuard;
std::unique_ptr<TSimLink> openLinks[MaximumHandles];
// What became of each handle's last failed request; 0 before one failed.
int32_t failedFates[MaximumHandles] = {};

// The caller must hold handlesGuard for as long as it uses the pointer. Handle 1 is slot 0; a
// number out of range and a free slot both give nullptr.
TSimLink* LinkOf(int32_t handle)
{
    if (handle < 1 || handle > MaximumHandles) return nullptr;
    return openLinks[handle - 1].get();
}

int32_t Forward(int32_t handle, const simwire::TRequestFrame& request, uint8_t* completionCode, uint8_t* responseData,
                uint16_t* responseLength)
{
    std::lock_guard<std::mutex> lock(handlesGuard);
    if (handle < 1 || handle > MaximumHandles) return StatusNotOpen;
    int32_t& fate = failedFates[handle - 1];
    // A handle whose simulator went away and has not come back yet.
    TSimLink* link = LinkOf(handle);
    if (link == nullptr) {
        fate = FateNotDelivered;
        return StatusNotOpen;
    }
    if (completionCode == nullptr || responseData == nullptr || responseLength == nullptr) {
        fate = FateNotDelivered;
        return StatusBadArguments;
    }
    simwire::TResponseFrame response;
    const TSimExchange exchanged = link->Exchange(request, response);
    if (exchanged != TSimExchange::done) {
        // The simulator went away (restarted): drop the connection, try to
        // reconnect for the next request, and report this one as lost.
        openLinks[handle - 1].reset();
        openLinks[handle - 1] = ConnectToSimulator();
        fate = exchanged == TSimExchange::brokeAfter ? FateMayHaveReached : FateNotDelivered;
        return StatusConnectionLost;
    }
    const int32_t status =
        simwire::DeliverResponse(response, StatusNoAnswer, completionCode, responseData, responseLength);
    // Handed to the BMC and not answered, as a driver's time-out: it may have run.
    if (status != 0) fate = FateMayHaveReached;
    return status;
}

} // namespace

SIMDRV_EXPORT int32_t RawOpen(void)
{
    if (!StartSocketLayer()) return 0;
    std::unique_ptr<TSimLink> link = ConnectToSimulator();
    if (link) {
        std::lock_guard<std::mutex> lock(handlesGuard);
        for (int i = 0; i < MaximumHandles; ++i) {
            if (!openLinks[i]) {
                openLinks[i] = std::move(link);
                failedFates[i] = 0;
                return i + 1;
            }
        }
        link.reset();
    }
    StopSocketLayer();
    return 0;
}

// After a failed request of this handle: 2 when the simulator had it (no
// answer came, or the connection broke after it was written), 1 when it
// was never written.
SIMDRV_EXPORT int32_t RawRequestFate(int32_t handle)
{
    std::lock_guard<std::mutex> lock(handlesGuard);
    if (handle < 1 || handle > MaximumHandles) return 0;
    return failedFates[handle - 1];
}

SIMDRV_EXPORT int32_t RawClose(int32_t handle)
{
    std::lock_guard<std::mutex> lock(handlesGuard);
    if (LinkOf(handle) == nullptr) return StatusNotOpen;
    openLinks[handle - 1].reset();
    failedFates[handle - 1] = 0;
    StopSocketLayer();
    return 0;
}

SIMDRV_EXPORT int32_t RawRequest(int32_t handle, uint8_t netFnLun, uint8_t command, const uint8_t* requestData,
                                 uint8_t requestLength, uint8_t* completionCode, uint8_t* responseData,
                                 uint16_t* responseLength)
{
    // A direct request has no slave address, so 0 is passed in its place.
    const simwire::TRequestFrame frame =
        simwire::MakeRequestFrame(simwire::KindDirect, 0, netFnLun, command, requestData, requestLength);
    return Forward(handle, frame, completionCode, responseData, responseLength);
}

SIMDRV_EXPORT int32_t RawIPMBRequest(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                     const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                     uint8_t* responseData, uint16_t* responseLength)
{
    const simwire::TRequestFrame frame =
        simwire::MakeRequestFrame(simwire::KindIpmb, slaveAddress, netFnLun, command, requestData, requestLength);
    return Forward(handle, frame, completionCode, responseData, responseLength);
}
