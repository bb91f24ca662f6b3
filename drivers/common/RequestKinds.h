/* What a transport library must know of the commands it carries: which only
   read (safe to send again whatever became of the first send) and which one
   resets the BMC (it ends every RMCP+ session). */
#ifndef TARVIK_REQUEST_KINDS_H
#define TARVIK_REQUEST_KINDS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True for commands that change nothing on the BMC. */
bool IsSafeToRepeat(uint8_t netFnLun, uint8_t command);
/* The graceful reset on network function 0x2E. */
bool IsGracefulReset(uint8_t netFnLun, uint8_t command);

#ifdef __cplusplus
}
#endif

#endif
