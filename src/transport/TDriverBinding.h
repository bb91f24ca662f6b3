// TDriverBinding: one loaded transport library, its entry points and the
// handle its open entry point returned. Finding and loading the library of
// an interface kind happens here, through the platform's loader only.
#pragma once
#include <cstdint>
#include <string>

#include "base/CompletionCodes.h"
#include "platform/DynamicLibrary.h"
#include "contracts/TransportAbi.h"
#include "transport/RequestFate.h"

// Error numbers of one request attempt (the "Cmd Status" of the dumps).
enum TAttemptError : uint32_t {
    attemptAnswered = 0,
    attemptNoRecord = 1,
    attemptWrongKind = 2,
    attemptMissingBuffer = 3,
    attemptNotOpen = 4,
    attemptNoEntryPoint = 6,
    attemptTransportFailed = 7,
    attemptNoMessenger = 57,
};

class TDriverBinding {
public:
    explicit TDriverBinding(uint32_t interfaceKind);
    ~TDriverBinding();
    TDriverBinding(const TDriverBinding&) = delete;
    TDriverBinding& operator=(const TDriverBinding&) = delete;

    // True when the library is loaded and opened. Kind 2 needs the session.
    bool OpenDriver(const SessionParameters* session);
    void CloseDriver();
    bool IsDriverOpen() const;
    bool IsKcsKind() const;
    uint8_t GetCompletionCode() const { return completionCode; }
    uint8_t InterfaceKind() const { return interfaceKind; }
    int32_t Handle() const { return handle; }
    // Why the library's open entry point returned 0, escaped for printing (""
    // when it did not say).
    const char* OpenFailure() const { return openFailure; }
    // After a request whose entry point returned a non-zero status: whether
    // it can have reached the BMC. Unknown when the library does not say.
    TRequestFate LastRequestFate() const;

    [[nodiscard]] uint32_t DriverRequest(uint8_t netFn, uint8_t command, uint8_t lun, const uint8_t* requestData,
                                         uint16_t requestLength, uint8_t* responseData, uint16_t* responseLength);
    [[nodiscard]] uint32_t DriverIpmbRequest(uint8_t slaveAddress, uint8_t netFn, uint8_t command, uint8_t lun,
                                             const uint8_t* requestData, uint16_t requestLength, uint8_t* responseData,
                                             uint16_t* responseLength);

private:
    bool LoadLibraryOfKind();
    bool LoadFirstCandidate(const std::string& path, std::string& firstFailure);
    bool FindEntryPoints();
    void ForgetEntryPoints();
    void KeepOpenFailure();

    int32_t handle = 0;
    uint8_t completionCode = ccUnspecifiedError;
    uint8_t interfaceKind = 0;
    TLanOpenEntry lanOpen = nullptr;
    TLibraryHandle library = nullptr;
    TRawOpenEntry rawOpen = nullptr;
    TRawCloseEntry closeEntry = nullptr;
    TRawRequestEntry requestEntry = nullptr;
    TRawIpmbRequestEntry ipmbRequestEntry = nullptr;
    TRequestFateEntry fateEntry = nullptr; // optional
    char openFailure[TARVIK_LAN_FAILURE_CAPACITY] = {};
};
