/* The binary interface between the program and its transport libraries:
   the entry point signatures and the RMCP+ session record. Plain C, so the
   libraries in drivers/ and sim/ include the very same declarations. */
#ifndef TARVIK_TRANSPORT_ABI_H
#define TARVIK_TRANSPORT_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARVIK_RESPONSE_CAPACITY 256
#define TARVIK_RMCP_PORT 623
#define TARVIK_SESSION_TEXT_LENGTH 32

/* Handed to LanDrvOpen. Text fields are zero padded; a text that fills its
   32 bytes has no terminator. The port is little-endian. */
typedef struct SessionParameters {
    char userName[TARVIK_SESSION_TEXT_LENGTH];
    char password[TARVIK_SESSION_TEXT_LENGTH];
    char address[TARVIK_SESSION_TEXT_LENGTH];
    uint8_t authenticationAlgorithm;
    uint8_t integrityAlgorithm;
    uint8_t confidentialityAlgorithm;
    uint8_t reserved;
    uint8_t port[4];
} SessionParameters;

#ifdef __cplusplus
#define TARVIK_ABI_ASSERT(condition, text) static_assert(condition, text)
#else
#define TARVIK_ABI_ASSERT(condition, text) _Static_assert(condition, text)
#endif
TARVIK_ABI_ASSERT(sizeof(SessionParameters) == 104, "session record is 104 bytes");
TARVIK_ABI_ASSERT(offsetof(SessionParameters, password) == 32, "password at 32");
TARVIK_ABI_ASSERT(offsetof(SessionParameters, address) == 64, "address at 64");
TARVIK_ABI_ASSERT(offsetof(SessionParameters, authenticationAlgorithm) == 96, "algorithms at 96");
TARVIK_ABI_ASSERT(offsetof(SessionParameters, integrityAlgorithm) == 97, "integrity at 97");
TARVIK_ABI_ASSERT(offsetof(SessionParameters, confidentialityAlgorithm) == 98, "confidentiality at 98");
TARVIK_ABI_ASSERT(offsetof(SessionParameters, reserved) == 99, "reserved at 99");
TARVIK_ABI_ASSERT(offsetof(SessionParameters, port) == 100, "port at 100");

/* Status 0: the BMC answered (completion code and response valid whatever
   the completion code); anything else is a transport failure. The response
   never includes the completion code; *responseLength holds the capacity
   (256) on entry and the number of response bytes on return. */
typedef int32_t (*TRawOpenEntry)(void);
typedef int32_t (*TRawCloseEntry)(int32_t handle);
typedef int32_t (*TRawRequestEntry)(int32_t handle, uint8_t netFnLun, uint8_t command, const uint8_t* requestData,
                                    uint8_t requestLength, uint8_t* completionCode, uint8_t* responseData,
                                    uint16_t* responseLength);
typedef int32_t (*TRawIpmbRequestEntry)(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                        const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                        uint8_t* responseData, uint16_t* responseLength);
typedef int32_t (*TLanOpenEntry)(const SessionParameters* session);
typedef TRawCloseEntry TLanCloseEntry;
typedef TRawRequestEntry TLanRequestEntry;
/* Optional export of every library (LanDrvLastError, SysDrvLastError,
   KcsDrvLastError): why its last open returned 0, as text (never a secret),
   for the program's detail messages. Returns the length written, the
   terminator not counted. */
typedef int32_t (*TLastErrorEntry)(char* text, uint32_t capacity);
typedef TLastErrorEntry TLanLastErrorEntry;
#define TARVIK_LAN_FAILURE_CAPACITY 160

/* Optional export (RawRequestFate, LanDrvRequestFate): asked after a request
   of that handle ended with a non-zero status, what became of it. A command
   that changes the BMC must not be sent again blindly after "may have
   reached"; a library without the export leaves the program as it was. */
#define TARVIK_FATE_UNKNOWN 0
#define TARVIK_FATE_NOT_DELIVERED 1    /* it never reached the BMC */
#define TARVIK_FATE_MAY_HAVE_REACHED 2 /* sent and unanswered, or cut after it was complete */
typedef int32_t (*TRequestFateEntry)(int32_t handle);

/* What a library puts before each entry point it exports. */
#if defined(_WIN32)
#define TARVIK_TRANSPORT_EXPORT __declspec(dllexport)
#else
#define TARVIK_TRANSPORT_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif
