/* Port access on Linux x86: ioperm for the two registers (root or
   CAP_SYS_RAWIO), inb/outb on them, and the monotonic clock with a pause of
   a few microseconds between polls. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/io.h>
#include <time.h>

#include "KcsHardware.h"
#include "KcsPortOwner.h"

enum { FlagWaitMs = 5000, TransferLimitMs = 20000, ListingBytes = 16384 };

static uint8_t ReadStatus(void* context)
{
    (void)context;
    return inb(KcsStatusPort);
}
static uint8_t ReadData(void* context)
{
    (void)context;
    return inb(KcsDataPort);
}
static void WriteCommand(void* context, uint8_t value)
{
    (void)context;
    outb(value, KcsStatusPort);
}
static void WriteData(void* context, uint8_t value)
{
    (void)context;
    outb(value, KcsDataPort);
}

static long long NowMs(void* context)
{
    (void)context;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void Pause(void* context)
{
    (void)context;
    const struct timespec pause = {0, 20000};
    nanosleep(&pause, NULL);
}

/* A kernel IPMI driver's claim on the data port, from /proc/ioports: 1 with owner. */
static int KernelClaimsPorts(char* owner, size_t ownerSize)
{
    FILE* file = fopen("/proc/ioports", "r");
    if (!file) return 0;
    static char listing[ListingBytes];
    const size_t length = fread(listing, 1, sizeof listing - 1, file);
    fclose(file);
    listing[length] = '\0';
    return KcsKernelDriverHoldsPort(listing, KcsDataPort, owner, ownerSize);
}

int KcsHardwareClaim(TKcsPorts* ports, char* reason, size_t reasonSize)
{
    char owner[64];
    if (KernelClaimsPorts(owner, sizeof owner)) {
        snprintf(reason, reasonSize,
                 "the I/O ports 0x%X/0x%X belong to the kernel's driver \"%s\": use the default driver "
                 "(no -kcsdriver), or unload it first (modprobe -r ipmi_devintf ipmi_si)",
                 KcsDataPort, KcsStatusPort, owner);
        return 0;
    }
    if (ioperm(KcsDataPort, 2, 1) != 0) {
        snprintf(reason, reasonSize,
                 "no access to the I/O ports 0x%X/0x%X (%s): run as root (CAP_SYS_RAWIO) on the "
                 "server itself, not in a container or virtual machine that withholds port access",
                 KcsDataPort, KcsStatusPort, strerror(errno));
        return 0;
    }
    const TKcsPorts hardware = {ReadStatus, ReadData, WriteCommand, WriteData,      NowMs,
                                Pause,      NULL,     FlagWaitMs,   TransferLimitMs};
    *ports = hardware;
    return 1;
}

void KcsHardwareRelease(void)
{
    (void)ioperm(KcsDataPort, 2, 0);
}
