/* The real I/O ports of the KCS interface, where the platform has them.
   Linux x86 reaches them itself, Windows through a port-I/O library loaded
   at run time; elsewhere, or without that library, claiming fails with a
   reason, so the library still builds and refuses to open cleanly. */
#ifndef TARVIK_KCS_HARDWARE_H
#define TARVIK_KCS_HARDWARE_H

#include <stddef.h>

#include "KcsPort.h"

enum { KcsDataPort = 0xCA2, KcsStatusPort = 0xCA3 };

/* 1 with ports filled, or 0 with the reason written to reason. */
int KcsHardwareClaim(TKcsPorts* ports, char* reason, size_t reasonSize);
void KcsHardwareRelease(void);

#endif
