// The RMCP+ transport library: LanDrvOpen opens an IPMI 2.0 session with the
// BMC named in the session record, LanDrvRequest carries one request in it,
// LanDrvClose ends it. Sessions still open when the process ends are closed
// on the BMC too, so that it does not run out of session slots.
#include "AnswerCopy.h"
#include "DriverNote.h"
#include "TLanSession.h"
#include "common/ByteOrder.h"
#include "contracts/TransportAbi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr int32_t MaximumHandles = 8;
constexpr int32_t StatusNoAnswer = 1;
constexpr int32_t StatusBadArguments = 3;
constexpr int32_t StatusNotOpen = 4;
constexpr const char* NoteVariable = "TARVIK_LANDRV_DEBUG";
constexpr const char* LibraryName = "liblandrv";

std::mutex guard;
std::unique_ptr<TLanSession> sessions[MaximumHandles];
// What became of each handle's last failed request (TARVIK_FATE_...).
int32_t failedRequestFates[MaximumHandles] = {};
std::string lastFailure;
bool exitHookInstalled = false;

void CloseAllAtExit()
{
    std::lock_guard<std::mutex> lock(guard);
    for (auto& session : sessions) session.reset();
}

std::string FieldText(const char* field)
{
    return std::string(field, strnlen(field, TARVIK_SESSION_TEXT_LENGTH));
}

uint32_t NumberFromEnvironment(const char* name, uint32_t fallback, uint32_t lowest, uint32_t highest)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value < lowest || value > highest) return fallback;
    return static_cast<uint32_t>(value);
}

void FillParameters(const SessionParameters& record, TLanParameters& parameters)
{
    parameters.userName = FieldText(record.userName);
    // Straight into the buffer that wipes itself: no other copy of the password.
    parameters.password.assign(record.password, record.password + strnlen(record.password, TARVIK_SESSION_TEXT_LENGTH));
    parameters.address = FieldText(record.address);
    const uint32_t recordPort = GetLittleEndian32(record.port);
    // A user who cannot reach 623 names another port here.
    parameters.port = static_cast<uint16_t>(
        NumberFromEnvironment("TARVIK_LANDRV_PORT", recordPort > 0 && recordPort < 65536 ? recordPort : 623, 1, 65535));
    parameters.auth = record.authenticationAlgorithm;
    parameters.integrity = record.integrityAlgorithm;
    parameters.confidentiality = record.confidentialityAlgorithm;
    parameters.attemptTimeoutMs = NumberFromEnvironment("TARVIK_LANDRV_TIMEOUT_MS", 1000, 10, 60000);
    parameters.attempts = NumberFromEnvironment("TARVIK_LANDRV_ATTEMPTS", 4, 1, 20);
    // 0: twice the sends of one request at their full wait.
    parameters.deadlineMs = NumberFromEnvironment("TARVIK_LANDRV_DEADLINE_MS", 0, 10, 600000);
}

TLanSession* SessionOf(int32_t handle)
{
    if (handle < 1 || handle > MaximumHandles) return nullptr;
    return sessions[handle - 1].get();
}

} // namespace

extern "C" {

TARVIK_TRANSPORT_EXPORT int32_t LanDrvOpen(const SessionParameters* record)
{
    std::lock_guard<std::mutex> lock(guard);
    lastFailure.clear();
    if (record == nullptr) {
        lastFailure = "no session parameters";
        return 0;
    }
    int32_t free = 0;
    for (int32_t i = 0; i < MaximumHandles && free == 0; ++i)
        if (!sessions[i]) free = i + 1;
    if (free == 0) {
        lastFailure = "too many sessions open";
        return 0;
    }
    if (!exitHookInstalled) exitHookInstalled = std::atexit(CloseAllAtExit) == 0;
    TLanParameters parameters;
    FillParameters(*record, parameters);
    auto session = std::make_unique<TLanSession>();
    if (!session->Open(parameters, lastFailure)) {
        DriverNote(NoteVariable, LibraryName, "LanDrvOpen: %s", lastFailure.c_str());
        return 0;
    }
    sessions[free - 1] = std::move(session);
    failedRequestFates[free - 1] = TARVIK_FATE_UNKNOWN;
    return free;
}

TARVIK_TRANSPORT_EXPORT int32_t LanDrvClose(int32_t handle)
{
    std::lock_guard<std::mutex> lock(guard);
    if (SessionOf(handle) == nullptr) return StatusNotOpen;
    sessions[handle - 1].reset();
    return 0;
}

TARVIK_TRANSPORT_EXPORT int32_t LanDrvRequest(int32_t handle, uint8_t netFnLun, uint8_t command,
                                              const uint8_t* requestData, uint8_t requestLength,
                                              uint8_t* completionCode, uint8_t* responseData, uint16_t* responseLength)
{
    std::lock_guard<std::mutex> lock(guard);
    TLanSession* session = SessionOf(handle);
    if (session == nullptr) return StatusNotOpen;
    int32_t& fate = failedRequestFates[handle - 1];
    if (completionCode == nullptr || responseData == nullptr || responseLength == nullptr ||
        (requestData == nullptr && requestLength != 0)) {
        fate = TARVIK_FATE_NOT_DELIVERED;
        return StatusBadArguments;
    }
    TLanAnswer answer;
    std::string reason;
    if (!session->Request(netFnLun, command, requestData, requestLength, answer, reason)) {
        lastFailure = reason;
        fate = session->LastRequestMayHaveReached() ? TARVIK_FATE_MAY_HAVE_REACHED : TARVIK_FATE_NOT_DELIVERED;
        DriverNote(NoteVariable, LibraryName, "request 0x%02X/0x%02X: %s", netFnLun, command, reason.c_str());
        return StatusNoAnswer;
    }
    if (!CopyAnswer(answer, netFnLun, command, completionCode, responseData, responseLength, reason)) {
        // The BMC answered, so it took the request: only the answer is unusable.
        fate = TARVIK_FATE_MAY_HAVE_REACHED;
        lastFailure = reason;
        DriverNote(NoteVariable, LibraryName, "%s", reason.c_str());
        return StatusBadArguments;
    }
    return 0;
}

// Asked after a LanDrvRequest of this handle failed: 2 when that request may
// have reached the BMC, 1 when it cannot have, 0 for a handle that is not
// open or has had no failed request.
TARVIK_TRANSPORT_EXPORT int32_t LanDrvRequestFate(int32_t handle)
{
    std::lock_guard<std::mutex> lock(guard);
    if (SessionOf(handle) == nullptr) return TARVIK_FATE_UNKNOWN;
    return failedRequestFates[handle - 1];
}

// Why the last LanDrvOpen returned 0, or the last LanDrvRequest failed, for
// the program's detail messages. Never holds a password or key.
TARVIK_TRANSPORT_EXPORT int32_t LanDrvLastError(char* text, uint32_t capacity)
{
    std::lock_guard<std::mutex> lock(guard);
    if (text == nullptr || capacity == 0) return 0;
    const size_t length = std::min<size_t>(lastFailure.size(), capacity - 1);
    std::memcpy(text, lastFailure.data(), length);
    text[length] = '\0';
    return static_cast<int32_t>(length);
}

} // extern "C"
