/* A transport library for tests. It answers from "transport-script.txt" in
   the working folder and appends every call it gets to
   "transport-record.txt" there, so a test can script the BMC and read back
   exactly what the program sent. Variants leave out RawIPMBRequest or make
   RawOpen fail, or give a refused open's reason that needs escaping, or say
   what became of a failed request ("fate N" in the script); the planted one
   marks that it was loaded at all. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "contracts/TransportAbi.h"

#define SCRIPT_FILE "transport-script.txt"
#define RECORD_FILE "transport-record.txt"

typedef struct {
    unsigned busyAnswers;    /* answer 0xC1 this many times first */
    unsigned completionCode; /* then this code */
    int status;              /* entry point status */
    unsigned reportedLength; /* 0: the number of response bytes */
    unsigned responseCount;
    uint8_t response[300];
    unsigned fate; /* what RawRequestFate answers */
} TScript;

static unsigned answeredBusy = 0;

static void ReadScript(TScript* script)
{
    memset(script, 0, sizeof(*script));
    FILE* file = fopen(SCRIPT_FILE, "r");
    if (!file) return;
    char word[32];
    while (fscanf(file, "%31s", word) == 1) {
        unsigned value = 0;
        if (strcmp(word, "busy") == 0 && fscanf(file, "%u", &value) == 1) script->busyAnswers = value;
        if (strcmp(word, "code") == 0 && fscanf(file, "%x", &value) == 1) script->completionCode = value;
        if (strcmp(word, "status") == 0 && fscanf(file, "%u", &value) == 1) script->status = (int)value;
        if (strcmp(word, "length") == 0 && fscanf(file, "%u", &value) == 1) script->reportedLength = value;
        if (strcmp(word, "fate") == 0 && fscanf(file, "%u", &value) == 1) script->fate = value;
        if (strcmp(word, "response") == 0) {
            while (script->responseCount < sizeof(script->response) && fscanf(file, "%x", &value) == 1) {
                script->response[script->responseCount++] = (uint8_t)value;
            }
        }
    }
    fclose(file);
}

static void Record(const char* kind, int slaveAddress, uint8_t netFnLun, uint8_t command, const uint8_t* data,
                   unsigned length)
{
    FILE* file = fopen(RECORD_FILE, "a");
    if (!file) return;
    fprintf(file, "%s", kind);
    if (slaveAddress >= 0) fprintf(file, " slave=%02x", slaveAddress);
    fprintf(file, " netfnlun=%02x command=%02x data=", netFnLun, command);
    for (unsigned index = 0; index < length; ++index) fprintf(file, "%02x", data[index]);
    fprintf(file, "\n");
    fclose(file);
}

static void RecordLine(const char* text)
{
    FILE* file = fopen(RECORD_FILE, "a");
    if (!file) return;
    fprintf(file, "%s\n", text);
    fclose(file);
}

static int32_t Answer(uint8_t* completionCode, uint8_t* responseData, uint16_t* responseLength)
{
    TScript script;
    ReadScript(&script);
    if (script.status != 0) return script.status;
    if (answeredBusy < script.busyAnswers) {
        ++answeredBusy;
        *completionCode = 0xC1;
        *responseLength = 0;
        return 0;
    }
    *completionCode = (uint8_t)script.completionCode;
    /* Copies no more than the capacity, whatever length it reports. */
    unsigned copied = script.responseCount < *responseLength ? script.responseCount : *responseLength;
    memcpy(responseData, script.response, copied);
    *responseLength = (uint16_t)(script.reportedLength ? script.reportedLength : copied);
    return 0;
}

#ifdef TEST_TRANSPORT_SAYS_WHY
/* The optional reason export, with a control sequence the program must
   not pass on to the console. */
TARVIK_TRANSPORT_EXPORT int32_t SysDrvLastError(char* text, uint32_t capacity)
{
    return (int32_t)snprintf(text, capacity, "no device \x1b[2J here");
}
#endif

#ifdef TEST_TRANSPORT_REPORTS_FATE
static int32_t ScriptedFate(int32_t handle, const char* entry)
{
    TScript script;
    ReadScript(&script);
    char line[64];
    snprintf(line, sizeof(line), "%s %d", entry, (int)handle);
    RecordLine(line);
    return (int32_t)script.fate;
}

TARVIK_TRANSPORT_EXPORT int32_t RawRequestFate(int32_t handle)
{
    return ScriptedFate(handle, "fate");
}

TARVIK_TRANSPORT_EXPORT int32_t LanDrvRequestFate(int32_t handle)
{
    return ScriptedFate(handle, "lanfate");
}
#endif

TARVIK_TRANSPORT_EXPORT int32_t RawOpen(void)
{
    RecordLine("open");
#ifdef TEST_TRANSPORT_OPEN_ZERO
    return 0;
#else
    return 17;
#endif
}

TARVIK_TRANSPORT_EXPORT int32_t RawClose(int32_t handle)
{
    char line[32];
    snprintf(line, sizeof(line), "close %d", (int)handle);
    RecordLine(line);
    return 0;
}

TARVIK_TRANSPORT_EXPORT int32_t RawRequest(int32_t handle, uint8_t netFnLun, uint8_t command,
                                           const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                           uint8_t* responseData, uint16_t* responseLength)
{
    (void)handle;
    Record("raw", -1, netFnLun, command, requestData, requestLength);
    return Answer(completionCode, responseData, responseLength);
}

#ifndef TEST_TRANSPORT_NO_IPMB
TARVIK_TRANSPORT_EXPORT int32_t RawIPMBRequest(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                               const uint8_t* requestData, uint8_t requestLength,
                                               uint8_t* completionCode, uint8_t* responseData, uint16_t* responseLength)
{
    (void)handle;
    Record("ipmb", slaveAddress, netFnLun, command, requestData, requestLength);
    return Answer(completionCode, responseData, responseLength);
}
#endif

TARVIK_TRANSPORT_EXPORT int32_t LanDrvOpen(const SessionParameters* session)
{
    const uint8_t* bytes = (const uint8_t*)session;
    char line[16 + 2 * sizeof(SessionParameters)];
    strcpy(line, "lanopen ");
    for (size_t index = 0; index < sizeof(SessionParameters); ++index) {
        snprintf(line + 8 + 2 * index, 3, "%02x", bytes[index]);
    }
    RecordLine(line);
#ifdef TEST_TRANSPORT_OPEN_ZERO
    return 0;
#else
    return 23;
#endif
}

#ifdef TEST_TRANSPORT_HOSTILE_REASON
/* The reason of the refused open, as a hostile or broken library might give
   it: terminal controls, line ends and more bells than fit once escaped. */
TARVIK_TRANSPORT_EXPORT int32_t LanDrvLastError(char* text, uint32_t capacity)
{
    char reason[128] = "the BMC said \x1b[2J\r\nno";
    size_t length = strlen(reason);
    while (length < 13 + 1 + 3 + 2 + 2 + 60) reason[length++] = '\a';
    reason[length] = '\0';
    if (!text || capacity == 0) return 0;
    strncpy(text, reason, capacity - 1);
    text[capacity - 1] = '\0';
    return (int32_t)strlen(text);
}
#endif

TARVIK_TRANSPORT_EXPORT int32_t LanDrvClose(int32_t handle)
{
    return RawClose(handle);
}

TARVIK_TRANSPORT_EXPORT int32_t LanDrvRequest(int32_t handle, uint8_t netFnLun, uint8_t command,
                                              const uint8_t* requestData, uint8_t requestLength,
                                              uint8_t* completionCode, uint8_t* responseData, uint16_t* responseLength)
{
    (void)handle;
    Record("lan", -1, netFnLun, command, requestData, requestLength);
    return Answer(completionCode, responseData, responseLength);
}

#ifdef TEST_TRANSPORT_PLANTED
/* A library someone planted: merely being loaded leaves a marker in the
   working folder, before any entry point is called. */
#define PLANTED_MARKER "planted-library-ran.txt"

static void LeaveMarker(void)
{
    FILE* file = fopen(PLANTED_MARKER, "w");
    if (!file) return;
    fputs("loaded\n", file);
    fclose(file);
}

#ifdef _WIN32
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) LeaveMarker();
    return TRUE;
}
#else
__attribute__((constructor)) static void LoadedPlanted(void)
{
    LeaveMarker();
}
#endif
#endif
