/* The host side of the KCS system interface: one request written and its
   response read through the data and status/command registers, with the
   get-status/abort recovery. Port access comes in as functions, so the
   machine runs against simulated registers as well as against the ports. */
#ifndef TARVIK_KCS_PORT_H
#define TARVIK_KCS_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TKcsPorts {
    uint8_t (*readStatus)(void* context);
    uint8_t (*readData)(void* context);
    void (*writeCommand)(void* context, uint8_t value);
    void (*writeData)(void* context, uint8_t value);
    /* A monotonic clock and a short pause, for the bounded waits. */
    long long (*nowMs)(void* context);
    void (*pause)(void* context);
    void* context;
    unsigned waitLimitMs;     /* longest wait for one flag */
    unsigned transferLimitMs; /* longest time for one request, retry included; 0: no limit of its own */
} TKcsPorts;

enum {
    KcsOk = 0,
    KcsTimeout = 1,       /* a flag never came */
    KcsProtocolError = 2, /* the interface left the expected state */
    KcsBadRequest = 3,    /* fewer than two bytes, or no buffer */
    KcsShortAnswer = 4,   /* fewer than three response bytes */
};

/* What happened on the way, for diagnostics and measurements. */
typedef struct TKcsReport {
    unsigned attempts;        /* transfers started: 1, or 2 after a recovered failure */
    unsigned recoveries;      /* get-status/abort sequences run */
    unsigned recovered;       /* of those, how many brought the interface back to idle */
    uint8_t errorStatus;      /* status code the interface gave in the last recovery */
    unsigned responseBytes;   /* bytes the interface handed out, kept or not */
    unsigned writesCompleted; /* transfers whose request the BMC took whole */
} TKcsReport;

/* Status register bits and the control codes. */
#define KCS_STATUS_OBF 0x01
#define KCS_STATUS_IBF 0x02
#define KCS_STATE_MASK 0xC0
#define KCS_STATE_IDLE 0x00
#define KCS_STATE_READ 0x40
#define KCS_STATE_WRITE 0x80
#define KCS_STATE_ERROR 0xC0
#define KCS_CONTROL_ABORT 0x60 /* GET_STATUS/ABORT */
#define KCS_CONTROL_WRITE_START 0x61
#define KCS_CONTROL_WRITE_END 0x62
#define KCS_CONTROL_READ 0x68

/* request: netFn/LUN, command, data. response: netFn/LUN, command,
   completion code, data; at most capacity bytes are kept, the rest read
   and dropped. A failed transfer is recovered and tried once more. */
int KcsTransact(const TKcsPorts* ports, const uint8_t* request, unsigned requestLength, uint8_t* response,
                unsigned capacity, unsigned* responseLength);
/* The same, filling report (which may be NULL). */
int KcsTransactReported(const TKcsPorts* ports, const uint8_t* request, unsigned requestLength, uint8_t* response,
                        unsigned capacity, unsigned* responseLength, TKcsReport* report);

/* The same, but a failure after the request was written whole is not
   tried again: the BMC may be executing it, and a command that changes it
   must not run twice. report->writesCompleted says whether it was taken. */
int KcsTransactAtMostOnce(const TKcsPorts* ports, const uint8_t* request, unsigned requestLength, uint8_t* response,
                          unsigned capacity, unsigned* responseLength, TKcsReport* report);

/* Exported by the KCS transport library: registers to use instead of the
   I/O ports from the next RawOpen on (NULL: the ports again). */
typedef void (*TKcsUsePortsEntry)(const TKcsPorts* ports);
#define KCS_USE_PORTS_ENTRY "KcsDrvUsePorts"

#ifdef __cplusplus
}
#endif

#endif
