/* The pieces of the OS-driver library: opening the kernel's IPMI device
   with the reason when it cannot be opened, and one request exchanged with
   it. Status numbers are what RawRequest returns. */
#ifndef TARVIK_SYS_DRV_PARTS_H
#define TARVIK_SYS_DRV_PARTS_H

#include <stddef.h>
#include <stdint.h>

#include "SysDevice.h"

enum {
    SysStatusSendFailed = 1,
    SysStatusNoAnswer = 2, /* nothing with our message id within the wait */
    SysStatusReceiveFailed = 3,
    SysStatusEmptyAnswer = 4, /* no completion code */
    SysStatusBadHandle = 5,
    SysStatusTruncated = 6,  /* the answer did not fit */
    SysStatusDeviceGone = 7, /* the device went away; the next request opens it again */
    SysStatusBadArguments = 8,
};

enum { SysResponseWaitMs = 6000 };

/* The first of the device paths that opens, or -1 with the reason. */
int SysOpenDevice(const TSysDevice* device, char* reason, size_t reasonSize);

/* One request on *fd to the given address. When the device turns out to
   be gone, *fd is closed and set to -1. why receives the reason of a
   failure; *submitted is 1 once the driver accepted the request (it may
   reach the BMC whatever happens to the answer), 0 while it refused it. */
typedef struct TSysRequest {
    void* address;
    unsigned addressLength;
    long messageId;
    uint8_t netFnLun;
    uint8_t command;
    const uint8_t* data;
    uint8_t length;
} TSysRequest;

int32_t SysExchange(const TSysDevice* device, int* fd, const TSysRequest* request, uint8_t* completionCode,
                    uint8_t* responseData, uint16_t* responseLength, int* submitted, char* why, size_t whySize);

#endif
