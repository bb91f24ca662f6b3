/* Port access on Windows. A user-mode process cannot reach I/O ports
   itself, so the two registers go through the port-I/O library operators
   install for this, inpout32.dll (Inp32/Out32 with its kernel driver). It is
   loaded when the interface is opened, never linked: first from this
   library's own folder, then from the system folder, never from the working
   folder or PATH. Without it the library still loads and RawOpen refuses
   with the reason. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "KcsHardware.h"

enum { FlagWaitMs = 5000, TransferLimitMs = 20000 };

typedef short(__stdcall* TInp32)(short port);
typedef void(__stdcall* TOut32)(short port, short value);

static const char PortLibraryName[] = "inpout32.dll";

static HMODULE portLibrary = NULL;
static TInp32 inp32 = NULL;
static TOut32 out32 = NULL;

static uint8_t ReadStatus(void* context)
{
    (void)context;
    return (uint8_t)inp32((short)KcsStatusPort);
}
static uint8_t ReadData(void* context)
{
    (void)context;
    return (uint8_t)inp32((short)KcsDataPort);
}
static void WriteCommand(void* context, uint8_t value)
{
    (void)context;
    out32((short)KcsStatusPort, (short)value);
}
static void WriteData(void* context, uint8_t value)
{
    (void)context;
    out32((short)KcsDataPort, (short)value);
}

static long long NowMs(void* context)
{
    (void)context;
    return (long long)GetTickCount64();
}

/* The shortest pause Windows offers without spinning: give up the slice. */
static void Pause(void* context)
{
    (void)context;
    Sleep(0);
}

/* The folder this library was loaded from, with its trailing backslash; 0 when unknown. */
static int OwnFolder(char* folder, size_t folderSize)
{
    HMODULE self = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)(void*)&OwnFolder, &self))
        return 0;
    const DWORD length = GetModuleFileNameA(self, folder, (DWORD)folderSize);
    if (length == 0 || length >= folderSize) return 0;
    char* slash = strrchr(folder, '\\');
    if (!slash) slash = strrchr(folder, '/');
    if (!slash) return 0;
    slash[1] = '\0';
    return 1;
}

static HMODULE LoadPortLibrary(void)
{
    char path[MAX_PATH + 32];
    if (OwnFolder(path, MAX_PATH) && strlen(path) + sizeof PortLibraryName <= sizeof path) {
        strcat(path, PortLibraryName);
        HMODULE beside = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (beside) return beside;
    }
    // Then only the system folder, by full path: never the working folder or
    // PATH, where a planted copy would run with the administrator's rights.
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || length + 1 + sizeof PortLibraryName > sizeof path) return NULL;
    strcat(path, "\\");
    strcat(path, PortLibraryName);
    return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

static void UnloadPortLibrary(void)
{
    if (portLibrary) FreeLibrary(portLibrary);
    portLibrary = NULL;
    inp32 = NULL;
    out32 = NULL;
}

int KcsHardwareClaim(TKcsPorts* ports, char* reason, size_t reasonSize)
{
    portLibrary = LoadPortLibrary();
    if (!portLibrary) {
        snprintf(reason, reasonSize,
                 "no access to the I/O ports 0x%X/0x%X: the port-I/O library %s was not found (error %lu); "
                 "put it beside kcsdrv-win32.dll in the QeltDrv folder, or in the system folder, "
                 "with its kernel driver installed",
                 KcsDataPort, KcsStatusPort, PortLibraryName, (unsigned long)GetLastError());
        return 0;
    }
    inp32 = (TInp32)(void*)GetProcAddress(portLibrary, "Inp32");
    out32 = (TOut32)(void*)GetProcAddress(portLibrary, "Out32");
    if (!inp32 || !out32) {
        UnloadPortLibrary();
        snprintf(reason, reasonSize, "no access to the I/O ports 0x%X/0x%X: %s has no Inp32/Out32 entry points",
                 KcsDataPort, KcsStatusPort, PortLibraryName);
        return 0;
    }
    const TKcsPorts hardware = {ReadStatus, ReadData, WriteCommand, WriteData,      NowMs,
                                Pause,      NULL,     FlagWaitMs,   TransferLimitMs};
    *ports = hardware;
    return 1;
}

void KcsHardwareRelease(void)
{
    UnloadPortLibrary();
}
