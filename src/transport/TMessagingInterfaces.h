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
    // without record. Reads are retried whatever became of an attempt; a
    // request marked changesBmc is not sent again once an attempt may have
    // been executed (the library's fate export says so): it ends at once
    // with rcRetryLimitFlag, request->fate and LastRequestFate() are then
    // TRequestFate::mayHaveExecuted.
    [[nodiscard]] virtual TResult SendRequest(uint8_t netFnLun, uint8_t command, TIpmiRequest* request,
                                              uint8_t slaveAddress);
    // rcSuccess, or rcLoadLibraryFailed when the library cannot be loaded and opened.
    [[nodiscard]] virtual TResult Open();
    // One attempt: 0 when the BMC answered (any completion code), otherwise
    // an attempt error number. Leaves the completion code, the response and
    // its length in the record, and for a failure its fate.
    [[nodiscard]] virtual TResult ExecuteRequest(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                                 TIpmiRequest* request);

    // rcSuccess, rcFailed (a limit exceeded, message printed) or rcInternalError;
    // fills the session record.
    [[nodiscard]] TResult CheckSessionParameters();

    const TSessionParameters& Session() const { return session; }
    TDriverBinding* Driver() { return driver; }
    // The attempts and answers of the requests since the last mark.
    TAnswerHistory& Answers() { return answers; }
    // What became of the latest request's last unanswered attempt; unknown
    // when its last attempt was answered or the library cannot say.
    TRequestFate LastRequestFate() const { return lastFate; }

protected:
    // The level-2 note for a session whose answers carry no integrity code.
    void NoteMissingIntegrity() const;
    void ReportOpenFailure(const char* what) const;
    // The fate of an attempt that ended with this error number.
    TRequestFate FateOfAttempt(uint32_t status) const;
    // One attempt with its dumps; true when the awaited completion code came.
    bool RunAttempt(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, TIpmiRequest* request);

    TSessionParameters session = {};
    TDriverBinding* driver = nullptr;
    TAnswerHistory answers;
    TRequestFate lastFate = TRequestFate::unknown;
};

extern TMessagingInterfaces* gTransport;
// rcSuccess when open; rcFailed without settings; rcLoadLibraryFailed when
// the library cannot be used.
[[nodiscard]] TResult CreateTransport();
void DestroyTransport();
