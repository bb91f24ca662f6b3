/* Who else drives the KCS ports: the kernel lists the I/O port ranges its
   drivers have claimed (/proc/ioports on Linux). Direct access beside the
   kernel's own IPMI driver would mix two transfers on one interface. */
#ifndef TARVIK_KCS_PORT_OWNER_H
#define TARVIK_KCS_PORT_OWNER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Looks for a range that holds port in a listing of "start-end : name"
   lines (hexadecimal, nested ranges indented). 1 with the name of its
   claimer in owner, or 0 when nobody claims it. */
int KcsFindPortOwner(const char* listing, unsigned port, char* owner, size_t ownerSize);
/* 1 when a kernel IPMI driver (a claimer named "ipmi...") holds port; the
   firmware's own reservation ("IPMI Address 1") does not count. */
int KcsKernelDriverHoldsPort(const char* listing, unsigned port, char* owner, size_t ownerSize);

#ifdef __cplusplus
}
#endif

#endif
