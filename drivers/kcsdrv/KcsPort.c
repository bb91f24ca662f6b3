/* The KCS write, read and idle phases with bounded waits on IBF and OBF,
   and the error exit (GET_STATUS/ABORT, status code, back to idle) that
   lets one failed transfer be tried again. */
#include "KcsPort.h"

#include <stddef.h>

enum { MaxResponseBytes = 1024, TransferAttempts = 2 };

/* One request in progress: the ports and the moment it must be over. */
typedef struct TKcsRun {
    const TKcsPorts* ports;
    long long deadline; /* 0: only the per-flag limit counts */
} TKcsRun;

/* The clock is read only once the flag is not there at the first look,
   which is the rare case on a working interface. */
static int WaitFor(const TKcsRun* run, uint8_t mask, uint8_t wanted, uint8_t* status)
{
    const TKcsPorts* ports = run->ports;
    *status = ports->readStatus(ports->context);
    if ((*status & mask) == wanted) return KcsOk;
    long long limit = ports->nowMs(ports->context) + ports->waitLimitMs;
    if (run->deadline != 0 && run->deadline < limit) limit = run->deadline;
    for (;;) {
        ports->pause(ports->context);
        *status = ports->readStatus(ports->context);
        if ((*status & mask) == wanted) return KcsOk;
        if (ports->nowMs(ports->context) >= limit) return KcsTimeout;
    }
}

static int WaitInputEmpty(const TKcsRun* run, uint8_t* status)
{
    return WaitFor(run, KCS_STATUS_IBF, 0, status);
}

static int WaitOutputFull(const TKcsRun* run, uint8_t* status)
{
    return WaitFor(run, KCS_STATUS_OBF, KCS_STATUS_OBF, status);
}

static void ClearOutput(const TKcsRun* run, uint8_t status)
{
    if (status & KCS_STATUS_OBF) (void)run->ports->readData(run->ports->context);
}

/* After a byte was taken, the interface must be in this state. */
static int ExpectState(const TKcsRun* run, uint8_t state)
{
    uint8_t status = 0;
    const int waited = WaitInputEmpty(run, &status);
    if (waited != KcsOk) return waited;
    if ((status & KCS_STATE_MASK) != state) return KcsProtocolError;
    ClearOutput(run, status);
    return KcsOk;
}

static int WritePhase(const TKcsRun* run, const uint8_t* request, unsigned length)
{
    const TKcsPorts* ports = run->ports;
    uint8_t status = 0;
    int result = WaitInputEmpty(run, &status);
    if (result != KcsOk) return result;
    ClearOutput(run, status);
    ports->writeCommand(ports->context, KCS_CONTROL_WRITE_START);
    if ((result = ExpectState(run, KCS_STATE_WRITE)) != KcsOk) return result;
    for (unsigned index = 0; index + 1 < length; ++index) {
        ports->writeData(ports->context, request[index]);
        if ((result = ExpectState(run, KCS_STATE_WRITE)) != KcsOk) return result;
    }
    ports->writeCommand(ports->context, KCS_CONTROL_WRITE_END);
    if ((result = ExpectState(run, KCS_STATE_WRITE)) != KcsOk) return result;
    ports->writeData(ports->context, request[length - 1]);
    return KcsOk;
}

static int ReadPhase(const TKcsRun* run, uint8_t* response, unsigned capacity, unsigned* count, unsigned* total)
{
    const TKcsPorts* ports = run->ports;
    *count = 0;
    *total = 0;
    while (*total < MaxResponseBytes) {
        uint8_t status = 0;
        int result = WaitInputEmpty(run, &status);
        if (result != KcsOk) return result;
        const uint8_t state = status & KCS_STATE_MASK;
        if (state != KCS_STATE_READ && state != KCS_STATE_IDLE) return KcsProtocolError;
        /* The status that showed the input taken mostly shows the byte
           there too: a fresh status read would only repeat it. */
        if (!(status & KCS_STATUS_OBF) && (result = WaitOutputFull(run, &status)) != KcsOk) return result;
        const uint8_t byte = ports->readData(ports->context);
        if (state == KCS_STATE_IDLE) return KcsOk; /* the dummy byte ends the transfer */
        if (*count < capacity) response[(*count)++] = byte;
        ++*total;
        ports->writeData(ports->context, KCS_CONTROL_READ);
    }
    return KcsProtocolError;
}

/* GET_STATUS/ABORT: the interface gives its status code in a read of one
   byte and returns to idle. Succeeds only when it really is idle again. */
static int ErrorExit(const TKcsRun* run, uint8_t* statusCode)
{
    const TKcsPorts* ports = run->ports;
    uint8_t status = 0;
    int result = WaitInputEmpty(run, &status);
    if (result != KcsOk) return result;
    ports->writeCommand(ports->context, KCS_CONTROL_ABORT);
    if ((result = WaitInputEmpty(run, &status)) != KcsOk) return result;
    ClearOutput(run, status);
    ports->writeData(ports->context, 0x00);
    if ((result = WaitInputEmpty(run, &status)) != KcsOk) return result;
    if ((status & KCS_STATE_MASK) != KCS_STATE_READ) return KcsProtocolError;
    if ((result = WaitOutputFull(run, &status)) != KcsOk) return result;
    *statusCode = ports->readData(ports->context);
    ports->writeData(ports->context, KCS_CONTROL_READ);
    if ((result = WaitInputEmpty(run, &status)) != KcsOk) return result;
    if ((status & KCS_STATE_MASK) != KCS_STATE_IDLE) return KcsProtocolError;
    if ((result = WaitOutputFull(run, &status)) != KcsOk) return result;
    (void)ports->readData(ports->context);
    return KcsOk;
}

static int Transfer(const TKcsRun* run, const uint8_t* request, unsigned requestLength, uint8_t* response,
                    unsigned capacity, unsigned* responseLength, TKcsReport* report)
{
    const int result = WritePhase(run, request, requestLength);
    if (result != KcsOk) return result;
    ++report->writesCompleted;
    return ReadPhase(run, response, capacity, responseLength, &report->responseBytes);
}

static int Transact(const TKcsPorts* ports, const uint8_t* request, unsigned requestLength, uint8_t* response,
                    unsigned capacity, unsigned* responseLength, TKcsReport* report, int repeatAfterWrite)
{
    TKcsReport scratch = {0, 0, 0, 0, 0, 0};
    if (!report) report = &scratch;
    *report = scratch;
    if (!ports || !request || requestLength < 2 || !response || !responseLength) return KcsBadRequest;
    TKcsRun run = {ports, 0};
    if (ports->transferLimitMs != 0) run.deadline = ports->nowMs(ports->context) + ports->transferLimitMs;

    int result = KcsOk;
    for (unsigned attempt = 0; attempt < TransferAttempts; ++attempt) {
        ++report->attempts;
        result = Transfer(&run, request, requestLength, response, capacity, responseLength, report);
        if (result == KcsOk) break;
        ++report->recoveries;
        if (ErrorExit(&run, &report->errorStatus) != KcsOk) break; /* still not idle: give up */
        ++report->recovered;
        if (!repeatAfterWrite && report->writesCompleted > 0) break;
    }
    if (result != KcsOk) return result;
    return *responseLength < 3 ? KcsShortAnswer : KcsOk;
}

int KcsTransactReported(const TKcsPorts* ports, const uint8_t* request, unsigned requestLength, uint8_t* response,
                        unsigned capacity, unsigned* responseLength, TKcsReport* report)
{
    return Transact(ports, request, requestLength, response, capacity, responseLength, report, 1);
}

int KcsTransactAtMostOnce(const TKcsPorts* ports, const uint8_t* request, unsigned requestLength, uint8_t* response,
                          unsigned capacity, unsigned* responseLength, TKcsReport* report)
{
    return Transact(ports, request, requestLength, response, capacity, responseLength, report, 0);
}

int KcsTransact(const TKcsPorts* ports, const uint8_t* request, unsigned requestLength, uint8_t* response,
                unsigned capacity, unsigned* responseLength)
{
    return KcsTransactReported(ports, request, requestLength, response, capacity, responseLength, NULL);
}
