/* Builds without port access (other systems and processors): the library
   loads, and RawOpen refuses with this reason. */
#include <stdio.h>

#include "KcsHardware.h"

int KcsHardwareClaim(TKcsPorts* ports, char* reason, size_t reasonSize)
{
    (void)ports;
    snprintf(reason, reasonSize, "direct access to the I/O ports 0x%X/0x%X is not built for this system", KcsDataPort,
             KcsStatusPort);
    return 0;
}

void KcsHardwareRelease(void) {}
