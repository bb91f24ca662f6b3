// TMessagingInterfaces: the binding to the transport library of the chosen
// interface, and the sending of one request record with its retries. The
// request operations are virtual so a test can answer from a BMC model.
#pragma once
#include <cstdint>

#include "base/CompletionCodes.h"
#include "base/ResultCodes.h"
#include "transport/AnswerHistory.h"
#include "transport/TDriverBinding.h"
#include "transport/TIpmiRequest.h"
#include "contracts/TransportAbi.h"

using TSessionParameters = SessionParameters;

class TMessagingInterfaces {
public:
    explicit TMessagingInterfaces(uint32_t interfaceKind);
    virtual ~TMessagingInterfaces();
    TMessagingInterfaces(const TMessagingInterfaces&) = delete;
    TMessagingInterfaces& operator=(const TMessagingInterfaces&) = delete;

    // rcSuccess when the request's awaited completion code came (each request
    // carries its own); rcRetryLimitFlag when
    // every attempt failed; rcInternalError without messenger; rcFailed
    // without record.
    [[nodiscard]] virtual TResult SendRequest(uint8_t netFnLun, uint8_t command, TIpmiRequest* request,
                                              uint8_t slaveAddress);
    // rcSuccess, or rcLoadLibraryFailed when the library cannot be loaded and opened.
    [[nodiscard]] virtual TResult Open();
    // One attempt: 0 when the BMC answered (any completion code), otherwise
    // an attempt error number. Leaves the completion code, the response and
    // its length in the record.
    [[nodiscard]] virtual TResult ExecuteRequest(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                                 TIpmiRequest* request);

    // rcSuccess, rcFailed (a limit exceeded, message printed) or rcInternalError;
    // fills the session record.
    [[nodiscard]] TResult CheckSessionParameters();

    const TSessionParameters& Session() const { return session; }
    TDriverBinding* Driver() { return driver; }
    // The attempts and answers of the requests since the last mark.
    TAnswerHistory& Answers() { return answers; }

protected:
    // The level-2 note for a session whose answers carry no integrity code.
    void NoteMissingIntegrity() const;

    TSessionParameters session = {};
    TDriverBinding* driver = nullptr;
    TAnswerHistory answers;
};

extern TMessagingInterfaces* gTransport;
// rcSuccess when open; rcFailed without settings; rcLoadLibraryFailed when
// the library cannot be used.
[[nodiscard]] TResult CreateTransport();
void DestroyTransport();
