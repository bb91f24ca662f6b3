/* The system calls the OS-driver library makes on the kernel's IPMI device,
   as a table of functions: the library uses the real calls, tests put a
   scripted device in their place through SysDrvUseDevice. The functions
   behave as the calls do: -1 with errno set on failure. */
#ifndef TARVIK_SYS_DEVICE_H
#define TARVIK_SYS_DEVICE_H

#include <poll.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TSysDevice {
    int (*open)(void* context, const char* path, int flags);
    int (*close)(void* context, int fd);
    int (*ioctl)(void* context, int fd, unsigned long request, void* argument);
    int (*poll)(void* context, struct pollfd* fds, nfds_t count, int timeoutMs);
    long long (*nowMs)(void* context); /* monotonic */
    void* context;
} TSysDevice;

/* Exported by the library: the device to use from the next call on (NULL:
   the real system calls again). */
typedef void (*TSysUseDeviceEntry)(const TSysDevice* device);
#define SYS_USE_DEVICE_ENTRY "SysDrvUseDevice"

/* The real calls. */
extern const TSysDevice SysRealDevice;

#ifdef __cplusplus
}
#endif

#endif
