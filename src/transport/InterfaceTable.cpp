// The interface table and the library of each interface kind. Kinds 1 and 3
// have no library folder; kind 4 has a folder but no library in it.
#include "transport/InterfaceTable.h"

const TInterfaceEntry InterfaceTable[7] = {
    {0, "KCS", 0}, {1, "RMCP", 1}, {2, "RMCP+", 2}, {3, "KCS_IO", 3}, {4, "KCS", 4}, {5, "KCS", 5}, {6, "KCS", 6},
};

namespace {

const TLibraryLocation LibraryLocations[7] = {
    {"SysDrv/", "sysdrv", "SysDrvLastError", "RawRequestFate"},
    {nullptr, nullptr, nullptr, nullptr},
    {"LanDrv/", "landrv", "LanDrvLastError", "LanDrvRequestFate"},
    {nullptr, nullptr, nullptr, nullptr},
    {"GenDrv/", "", nullptr, nullptr},
    {"QeltDrv/", "kcsdrv", "KcsDrvLastError", "RawRequestFate"},
    {"SysDrv/", "sysdrv", "SysDrvLastError", "RawRequestFate"},
};

} // namespace

const char* const LibrarySearchFolders[2] = {"../Bindery/", "../../../Bindery/all/Bindery/"};

const char* InterfaceDisplayName(uint32_t kind)
{
    if (kind >= 7) return InterfaceTable[0].displayName;
    return InterfaceTable[kind].displayName;
}

TLibraryLocation LibraryLocationOfKind(uint32_t kind)
{
    if (kind >= 7) return {nullptr, nullptr, nullptr, nullptr};
    return LibraryLocations[kind];
}
