/* Opening the kernel's IPMI device: the three places its node may have,
   in order, and a reason an operator can act on when none opens (module
   not loaded, no permission, no interface behind the node). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "SysDrvParts.h"

static const char* const DevicePaths[] = {"/dev/ipmi0", "/dev/ipmi/0", "/dev/ipmidev/0"};
enum { DeviceCount = sizeof DevicePaths / sizeof DevicePaths[0] };

/* Which failure says most: a node we may not open beats a node without an
   interface, which beats no node at all. */
static int Weight(int error)
{
    if (error == EACCES || error == EPERM) return 3;
    if (error == ENOENT) return 1;
    return 2;
}

static void Explain(int error, const char* path, char* reason, size_t reasonSize)
{
    if (error == ENOENT) {
        snprintf(reason, reasonSize,
                 "no IPMI device (/dev/ipmi0, /dev/ipmi/0, /dev/ipmidev/0): load the kernel modules "
                 "ipmi_devintf and ipmi_si (modprobe ipmi_devintf; modprobe ipmi_si)");
    } else if (error == EACCES || error == EPERM) {
        snprintf(reason, reasonSize, "no permission to open %s (%s): run as root", path, strerror(error));
    } else if (error == ENXIO || error == ENODEV) {
        snprintf(reason, reasonSize,
                 "%s exists but no IPMI interface is behind it (%s): load ipmi_si (modprobe ipmi_si) "
                 "and check that the BMC's system interface is enabled",
                 path, strerror(error));
    } else {
        snprintf(reason, reasonSize, "cannot open %s: %s", path, strerror(error));
    }
}

int SysOpenDevice(const TSysDevice* device, char* reason, size_t reasonSize)
{
    int worst = ENOENT;
    const char* worstPath = DevicePaths[0];
    for (size_t index = 0; index < DeviceCount; ++index) {
        const int fd = device->open(device->context, DevicePaths[index], O_RDWR | O_CLOEXEC);
        if (fd >= 0) return fd;
        if (Weight(errno) > Weight(worst)) {
            worst = errno;
            worstPath = DevicePaths[index];
        }
    }
    Explain(worst, worstPath, reason, reasonSize);
    return -1;
}
