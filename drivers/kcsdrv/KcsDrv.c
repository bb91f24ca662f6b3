/* Transport library over the KCS system interface at the I/O ports 0xCA2
   (data) and 0xCA3 (status/command). RawOpen claims the ports and checks
   that an interface answers there; KcsDrvUsePorts puts other registers (the
   simulated pair of the tests) in place of the ports before the open. */
#include <stdio.h>
#include <string.h>

#include "DriverNote.h"
#include "KcsHardware.h"
#include "KcsPort.h"
#include "RequestKinds.h"
#include "contracts/TransportAbi.h"

enum {
    KcsHandle = 1,
    StatusNotOpen = 10,
    StatusNoIpmb = 11,
    StatusBadArguments = 12,
    StatusTruncated = 13,   /* more response bytes than the caller's buffer holds */
    StatusStrayAnswer = 14, /* the answer belongs to another network function or command */
};

static const char NoteVariable[] = "TARVIK_KCSDRV_DEBUG";
static const char LibraryName[] = "kcsdrv";

static TKcsPorts replacementPorts;
static int replaced = 0;
static TKcsPorts activePorts;
static int opened = 0;
static int onHardware = 0;
static int32_t lastFailedFate = TARVIK_FATE_UNKNOWN;

static const char* ResultText(int result)
{
    switch (result) {
    case KcsTimeout: return "a status flag never came within its time limit";
    case KcsProtocolError: return "the interface left the expected state";
    case KcsShortAnswer: return "the answer has no completion code";
    default: return "bad request";
    }
}

TARVIK_TRANSPORT_EXPORT void KcsDrvUsePorts(const TKcsPorts* ports)
{
    replaced = ports != NULL;
    if (ports) replacementPorts = *ports;
}

/* Why the last RawOpen returned 0, for the program's detail messages. */
TARVIK_TRANSPORT_EXPORT int32_t KcsDrvLastError(char* text, uint32_t capacity)
{
    return DriverLastNote(text, capacity);
}

TARVIK_TRANSPORT_EXPORT int32_t RawOpen(void)
{
    DriverForgetNote();
    if (opened) return KcsHandle;
    char reason[256];
    onHardware = !replaced;
    if (replaced) {
        activePorts = replacementPorts;
    } else if (!KcsHardwareClaim(&activePorts, reason, sizeof reason)) {
        DriverNote(NoteVariable, LibraryName, "RawOpen: %s", reason);
        return 0;
    }
    /* A floating bus reads all ones: no interface at these ports. */
    if (activePorts.readStatus(activePorts.context) == 0xFF) {
        if (onHardware) KcsHardwareRelease();
        DriverNote(NoteVariable, LibraryName,
                   "RawOpen: the status register at 0x%X reads 0xFF: no KCS interface answers there "
                   "(is the BMC's KCS interface enabled at these ports?)",
                   KcsStatusPort);
        return 0;
    }
    opened = 1;
    return KcsHandle;
}

/* After a failed RawRequest: 2 when its request was written to the BMC
   whole (it may be executing it), 1 when it cannot have been taken. */
TARVIK_TRANSPORT_EXPORT int32_t RawRequestFate(int32_t handle)
{
    if (!opened || handle != KcsHandle) return TARVIK_FATE_UNKNOWN;
    return lastFailedFate;
}

TARVIK_TRANSPORT_EXPORT int32_t RawClose(int32_t handle)
{
    if (!opened || handle != KcsHandle) return -1;
    if (onHardware) KcsHardwareRelease();
    opened = 0;
    return 0;
}

/* The answer's network function is the request's plus one, with the same command. */
static int BelongsTo(const uint8_t* response, uint8_t netFnLun, uint8_t command)
{
    return (response[0] >> 2) == ((netFnLun >> 2) | 1) && response[1] == command;
}

TARVIK_TRANSPORT_EXPORT int32_t RawRequest(int32_t handle, uint8_t netFnLun, uint8_t command,
                                           const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                           uint8_t* responseData, uint16_t* responseLength)
{
    if (!opened || handle != KcsHandle) return StatusNotOpen;
    /* Only a failure changes what RawRequestFate says. */
    const int32_t fateBefore = lastFailedFate;
    lastFailedFate = TARVIK_FATE_NOT_DELIVERED;
    if (!completionCode || !responseData || !responseLength || (requestLength && !requestData))
        return StatusBadArguments;
    uint8_t request[2 + 255];
    request[0] = netFnLun;
    request[1] = command;
    if (requestLength) memcpy(request + 2, requestData, requestLength);
    unsigned capacity = *responseLength < TARVIK_RESPONSE_CAPACITY ? *responseLength : TARVIK_RESPONSE_CAPACITY;
    uint8_t response[3 + TARVIK_RESPONSE_CAPACITY];
    unsigned length = 0;
    TKcsReport report;
    /* A read may be written again after its answer failed; a command that
       changes the BMC is written at most once. */
    const int result =
        IsSafeToRepeat(netFnLun, command)
            ? KcsTransactReported(&activePorts, request, 2u + requestLength, response, 3 + capacity, &length, &report)
            : KcsTransactAtMostOnce(&activePorts, request, 2u + requestLength, response, 3 + capacity, &length,
                                    &report);
    lastFailedFate = report.writesCompleted > 0 ? TARVIK_FATE_MAY_HAVE_REACHED : TARVIK_FATE_NOT_DELIVERED;
    if (result != KcsOk) {
        DriverNote(NoteVariable, LibraryName,
                   "request 0x%02X/0x%02X failed: %s (%u attempts, %u recoveries, interface status 0x%02X)", netFnLun,
                   command, ResultText(result), report.attempts, report.recoveries, report.errorStatus);
        return result;
    }
    if (report.responseBytes > 3 + capacity) {
        DriverNote(NoteVariable, LibraryName, "request 0x%02X/0x%02X: %u answer bytes do not fit %u", netFnLun, command,
                   report.responseBytes - 3, capacity);
        return StatusTruncated;
    }
    if (!BelongsTo(response, netFnLun, command)) {
        DriverNote(NoteVariable, LibraryName, "request 0x%02X/0x%02X: the answer is for 0x%02X/0x%02X", netFnLun,
                   command, response[0], response[1]);
        return StatusStrayAnswer;
    }
    *completionCode = response[2];
    memcpy(responseData, response + 3, length - 3);
    *responseLength = (uint16_t)(length - 3);
    lastFailedFate = fateBefore;
    return 0;
}

/* Bridging to the IPMB is not done over this interface: the program talks
   to the BMC itself only. */
TARVIK_TRANSPORT_EXPORT int32_t RawIPMBRequest(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                               const uint8_t* requestData, uint8_t requestLength,
                                               uint8_t* completionCode, uint8_t* responseData, uint16_t* responseLength)
{
    (void)handle;
    (void)slaveAddress;
    (void)netFnLun;
    (void)command;
    (void)requestData;
    (void)requestLength;
    (void)completionCode;
    (void)responseData;
    (void)responseLength;
    return StatusNoIpmb;
}
