/* The device table of a normal run: the plain system calls and the
   monotonic clock. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "SysDevice.h"

static int RealOpen(void* context, const char* path, int flags)
{
    (void)context;
    return open(path, flags);
}

static int RealClose(void* context, int fd)
{
    (void)context;
    return close(fd);
}

static int RealIoctl(void* context, int fd, unsigned long request, void* argument)
{
    (void)context;
    return ioctl(fd, request, argument);
}

static int RealPoll(void* context, struct pollfd* fds, nfds_t count, int timeoutMs)
{
    (void)context;
    return poll(fds, count, timeoutMs);
}

static long long RealNowMs(void* context)
{
    (void)context;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

const TSysDevice SysRealDevice = {RealOpen, RealClose, RealIoctl, RealPoll, RealNowMs, NULL};
