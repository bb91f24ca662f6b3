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

// Guards openLinks. Forward holds it for a whole exchange, so requests on different handles run
// one after the other and RawClose cannot delete a link in use.
std::mutex handlesGuard;
std::unique_ptr<TSimLink> openLinks[MaximumHandles];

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
    // Checked before anything is sent, so a bad call never reaches the simulator.
    if (completionCode == nullptr || responseData == nullptr || responseLength == nullptr) return StatusBadArguments;
    std::lock_guard<std::mutex> lock(handlesGuard);
    TSimLink* link = LinkOf(handle);
    if (link == nullptr) return StatusNotOpen;
    simwire::TResponseFrame response;
    if (!link->Exchange(request, response)) {
        // The simulator went away (restarted): drop the connection, try to
        // reconnect for the next request, and report this one as lost.
        openLinks[handle - 1].reset();
        // The request is not repeated, since it may have been carried out before the link broke.
        // If reconnecting fails the slot stays empty, and the handle then answers StatusNotOpen.
        openLinks[handle - 1] = ConnectToSimulator();
        return StatusConnectionLost;
    }
    return simwire::DeliverResponse(response, StatusNoAnswer, completionCode, responseData, responseLength);
}

} // namespace

// Returns the lowest free slot's number plus one, or 0 when the simulator cannot be reached or the
// slots are all taken. It connects before taking the lock, so a slow connection does not hold up
// other handles.
SIMDRV_EXPORT int32_t RawOpen(void)
{
    if (!StartSocketLayer()) return 0;
    std::unique_ptr<TSimLink> link = ConnectToSimulator();
    if (link) {
        std::lock_guard<std::mutex> lock(handlesGuard);
        for (int i = 0; i < MaximumHandles; ++i) {
            if (!openLinks[i]) {
                openLinks[i] = std::move(link);
                return i + 1;
            }
        }
        // No slot was free. The link must close before the socket layer stops, because closing a
        // Windows socket needs Winsock still running.
        link.reset();
    }
    StopSocketLayer();
    return 0;
}

SIMDRV_EXPORT int32_t RawClose(int32_t handle)
{
    std::lock_guard<std::mutex> lock(handlesGuard);
    if (LinkOf(handle) == nullptr) return StatusNotOpen;
    // The link goes before the socket layer here too, for the same reason as in RawOpen.
    openLinks[handle - 1].reset();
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
