// The interface table: the display name of each interface kind and where
// its transport library lives (folder and base file name per kind).
#pragma once
#include <cstdint>

struct TInterfaceEntry {
    uint32_t kind;
    char displayName[64];
    uint32_t kindAgain;
};

extern const TInterfaceEntry InterfaceTable[7];

// "KCS", "RMCP", "RMCP+", "KCS_IO"; "KCS" for a kind outside the table.
const char* InterfaceDisplayName(uint32_t kind);

// Library folder ("SysDrv/") and base name ("sysdrv") of a kind; nullptr
// for a kind without a library folder, an empty base name when the folder
// exists but holds no library. The library may export lastErrorEntry: why
// its last open returned 0, as text; and requestFateEntry: whether a failed
// request can have reached the BMC.
struct TLibraryLocation {
    const char* folder;
    const char* baseName;
    const char* lastErrorEntry;
    const char* requestFateEntry;
};
TLibraryLocation LibraryLocationOfKind(uint32_t kind);

// Tried in this order; the first that loads wins.
extern const char* const LibrarySearchFolders[2];
