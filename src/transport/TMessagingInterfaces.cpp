// The transport object: opening the library of the chosen interface (with the
// RMCP+ session record checked first), one request attempt, and the retry
// loop that runs attempts until the awaited completion code comes.
#include "transport/TMessagingInterfaces.h"

#include <cstring>
#include <new>
#include <string>

#include "output/TMessenger.h"
#include "platform/Clock.h"
#include "platform/SecretWipe.h"
#include "settings/TConfiguration.h"
#include "contracts/CipherSuites.h"
#include "transport/RequestDump.h"

TMessagingInterfaces* gTransport = nullptr;

namespace {

const uint8_t DirectSlaveAddress = 0x20;

// Copies a text into a zero-padded field; the caller has checked the length.
void CopySessionText(char* field, const char* text)
{
    const size_t length = strlen(text);
    memcpy(field, text, length < TARVIK_SESSION_TEXT_LENGTH ? length : TARVIK_SESSION_TEXT_LENGTH);
}

} // namespace

TMessagingInterfaces::TMessagingInterfaces(uint32_t interfaceKind)
{
    driver = new (std::nothrow) TDriverBinding(interfaceKind);
}

TMessagingInterfaces::~TMessagingInterfaces()
{
    if (driver) driver->CloseDriver();
    delete driver;
    driver = nullptr;
    // The library took its own copy when the session opened.
    WipeMemory(session.password, sizeof session.password);
}

TResult TMessagingInterfaces::CheckSessionParameters()
{
    if (!gMessenger || !gConfiguration) return rcInternalError;
    if (strlen(gConfiguration->BMCUserName()) > TARVIK_SESSION_TEXT_LENGTH) {
        gMessenger->Print(levelDetail, "   username length should less than or equal to %d\n",
                          TARVIK_SESSION_TEXT_LENGTH);
        return rcFailed;
    }
    if (strlen(gConfiguration->BMCPassword()) > TARVIK_SESSION_TEXT_LENGTH) {
        gMessenger->Print(levelDetail, "   password length should less than or equal to %d\n",
                          TARVIK_SESSION_TEXT_LENGTH);
        return rcFailed;
    }
    // The address field has 32 bytes: a longer address cannot be handed on.
    if (strlen(gConfiguration->BMCIP()) > TARVIK_SESSION_TEXT_LENGTH) {
        gMessenger->Print(levelDetail, "   IP length should less than or equal to %d\n", TARVIK_SESSION_TEXT_LENGTH);
        return rcFailed;
    }
    TCipherSuite suite = {};
    if (!LookUpCipherSuite(gConfiguration->CipherSuiteValue(), &suite)) {
        gMessenger->Print(levelDetail, "   Cipher Suite ID should be 0 ~ %d\n", CipherSuiteCount - 1);
        return rcFailed;
    }
    memset(&session, 0, sizeof(session));
    CopySessionText(session.userName, gConfiguration->BMCUserName());
    CopySessionText(session.password, gConfiguration->BMCPassword());
    CopySessionText(session.address, gConfiguration->BMCIP());
    session.authenticationAlgorithm = suite.authenticationAlgorithm;
    session.integrityAlgorithm = suite.integrityAlgorithm;
    session.confidentialityAlgorithm = suite.confidentialityAlgorithm;
    const uint32_t port = TARVIK_RMCP_PORT;
    for (int index = 0; index < 4; ++index) {
        session.port[index] = static_cast<uint8_t>(port >> (8 * index));
    }
    return rcSuccess;
}

void TMessagingInterfaces::NoteMissingIntegrity() const
{
    // A suite that logs in with a password but signs no message: anyone on
    // the path can forge the BMC's answers.
    if (!gMessenger || !gConfiguration) return;
    if (session.authenticationAlgorithm == 0 || session.integrityAlgorithm != 0) return;
    gMessenger->Print(levelDetail,
                      "   Cipher suite %d has no integrity algorithm: the BMC's answers are not authenticated\n",
                      static_cast<int>(gConfiguration->CipherSuiteValue()));
}

// The library's own reason (already escaped) as a detail line, and kept as
// the reason the run fails.
void TMessagingInterfaces::ReportOpenFailure(const char* what) const
{
    if (!gMessenger || driver->OpenFailure()[0] == '\0') return;
    const std::string reason = std::string(what) + driver->OpenFailure();
    gMessenger->PrintOnOwnLine(levelDetail, "   %s\n", reason.c_str());
    gMessenger->NoteFailureReason(reason);
}

TResult TMessagingInterfaces::Open()
{
    if (!driver) return rcLoadLibraryFailed;
    const uint32_t kind = driver->InterfaceKind();
    bool opened = false;
    // The generic KCS kind has no library of its own: it takes the session
    // road with the network kinds and fails there.
    if (IsKcsFamily(kind) && kind != interfaceKcsGeneric) {
        opened = driver->OpenDriver(nullptr);
        if (!opened) ReportOpenFailure("KCS interface not opened: ");
    } else {
        if (CheckSessionParameters() != rcSuccess) return rcLoadLibraryFailed;
        opened = driver->OpenDriver(&session);
        if (!opened) ReportOpenFailure("RMCP+ session not opened: ");
        if (opened) NoteMissingIntegrity();
    }
    return opened ? rcSuccess : rcLoadLibraryFailed;
}

TResult TMessagingInterfaces::ExecuteRequest(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                             TIpmiRequest* request)
{
    if (!gMessenger) return attemptNoMessenger;
    if (!request) {
        gMessenger->Print(levelDetail, "   Request/Response data is not available\n");
        return attemptNoRecord;
    }
    if (!driver) return attemptNoRecord;
    const uint8_t netFn = static_cast<uint8_t>(netFnLun >> 2);
    const uint8_t lun = static_cast<uint8_t>(netFnLun & 0x03);
    uint32_t status;
    if (slaveAddress == DirectSlaveAddress) {
        status = driver->DriverRequest(netFn, command, lun, request->requestData, request->requestLength,
                                       request->responseData, &request->responseLength);
    } else {
        status = driver->DriverIpmbRequest(slaveAddress, netFn, command, lun, request->requestData,
                                           request->requestLength, request->responseData, &request->responseLength);
    }
    request->completionCode = driver->GetCompletionCode();
    request->fate = FateOfAttempt(status);
    return status;
}

TRequestFate TMessagingInterfaces::FateOfAttempt(uint32_t status) const
{
    if (status == attemptAnswered) return TRequestFate::unknown;
    // Refused before the library was called: nothing left the program.
    if (status != attemptTransportFailed) return TRequestFate::notDelivered;
    return driver ? driver->LastRequestFate() : TRequestFate::unknown;
}

TResult TMessagingInterfaces::SendRequest(uint8_t netFnLun, uint8_t command, TIpmiRequest* request,
                                          uint8_t slaveAddress)
{
    if (!gMessenger) return rcInternalError;
    if (!request) {
        gMessenger->Print(levelDetail, "   Request/Response data is not available\n");
        return rcFailed;
    }
    request->responseOffset = 0;
    lastFate = request->fate = TRequestFate::unknown;
    uint32_t attempt = 0;
    do {
        if (attempt != 0) gMessenger->Print(levelDetail, "   Retry %d\n", static_cast<int>(attempt));
        DumpRequest(slaveAddress, netFnLun, command, request);
        if (RunAttempt(slaveAddress, netFnLun, command, request)) {
            answers.NoteRequestEnd(true);
            return rcSuccess;
        }
        if (request->changesBmc && request->fate == TRequestFate::mayHaveExecuted) {
            // Sent again, the BMC could execute it twice: the caller learns
            // what the BMC did from what it says next.
            gMessenger->Print(levelDetail, "   The request may have been executed: it is not sent again\n");
            break;
        }
        PlatformClock().SleepMilliseconds(request->retryWaitMs);
        gMessenger->Print(levelDetail, "\n   Wait %d ms before retry\n", request->retryWaitMs);
        ++attempt;
        request->responseLength = TIpmiRequest::Capacity;
    } while (attempt <= request->requestRetries);
    answers.NoteRequestEnd(false);
    return rcRetryLimitFlag;
}

bool TMessagingInterfaces::RunAttempt(uint8_t slaveAddress, uint8_t netFnLun, uint8_t command, TIpmiRequest* request)
{
    // An override that does not say keeps the fate unknown.
    request->fate = TRequestFate::unknown;
    const TResult status = ExecuteRequest(slaveAddress, netFnLun, command, request);
    // Nothing after this may read past the response buffer.
    if (request->responseLength > TIpmiRequest::Capacity) {
        request->responseLength = TIpmiRequest::Capacity;
    }
    answers.NoteAttempt(status == attemptAnswered, request->completionCode);
    if (status == attemptAnswered) {
        // A time-out answer says the command may have run all the same.
        request->fate =
            request->completionCode == ccProcessingTimeout ? TRequestFate::mayHaveExecuted : TRequestFate::unknown;
        lastFate = request->fate;
        DumpResponse(request);
        return request->completionCode == request->awaitedCompletionCode;
    }
    lastFate = request->fate;
    gMessenger->Print(levelDetail, "   Response Error\n");
    gMessenger->Print(levelDetail, "   Cmd Status = 0x%02x  IPMI Completion Code = 0x%02x  Response Len = 0x%02x\n",
                      status, request->completionCode, request->responseLength);
    return false;
}

[[nodiscard]] TResult CreateTransport()
{
    if (!gConfiguration) return rcFailed;
    DestroyTransport();
    gTransport = new (std::nothrow) TMessagingInterfaces(gConfiguration->InterfaceKind());
    if (!gTransport) return rcLoadLibraryFailed;
    return gTransport->Open();
}

void DestroyTransport()
{
    delete gTransport;
    gTransport = nullptr;
}
