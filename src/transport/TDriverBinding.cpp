// Finding, loading, opening and closing a transport library, and the one
// call of its request entry points per attempt.
#include "transport/TDriverBinding.h"

#include <string>

#include "base/InterfaceKind.h"
#include "base/OutsideText.h"
#include "output/TMessenger.h"
#include "transport/InterfaceTable.h"

TDriverBinding::TDriverBinding(uint32_t kind) : interfaceKind(static_cast<uint8_t>(kind)) {}

TDriverBinding::~TDriverBinding()
{
    CloseDriver();
}

bool TDriverBinding::IsKcsKind() const
{
    return IsKcsFamily(interfaceKind);
}

bool TDriverBinding::IsDriverOpen() const
{
    if (IsKcsKind()) return handle != 0;
    if (interfaceKind == interfaceRmcpPlus) return library != nullptr;
    return false;
}

bool TDriverBinding::LoadLibraryOfKind()
{
    const TLibraryLocation location = LibraryLocationOfKind(interfaceKind);
    if (!location.folder || !location.baseName || location.baseName[0] == '\0') return false;
    const std::string fileName = PlatformLibraryFileName(location.baseName);
    std::string firstFailure;
    for (const char* searchFolder : LibrarySearchFolders) {
        if (LoadFirstCandidate(std::string(searchFolder) + location.folder + fileName, firstFailure)) return true;
    }
    // The program's own folder is where the library belongs: its reason is
    // the one the operator needs.
    if (gMessenger && !firstFailure.empty()) gMessenger->NoteFailureReason(firstFailure);
    return false;
}

// Every path tried is named at the detail level, with the loader's reason
// when it did not load: both come from outside the program.
bool TDriverBinding::LoadFirstCandidate(const std::string& path, std::string& firstFailure)
{
    for (const std::string& candidate : LibraryPathCandidates(path)) {
        std::string reason;
        library = LoadDynamicLibrary(candidate.c_str(), &reason);
        if (!gMessenger) {
            if (library) return true;
            continue;
        }
        if (library) {
            gMessenger->PrintOnOwnLine(levelDetail, "   Library loaded: %s\n", EscapeOutsidePath(candidate).c_str());
            return true;
        }
        const std::string failure =
            "Library not loaded: " + EscapeOutsidePath(candidate) + ": " + EscapeOutsideText(reason);
        gMessenger->PrintOnOwnLine(levelDetail, "   %s\n", failure.c_str());
        if (firstFailure.empty()) firstFailure = failure;
    }
    return false;
}

bool TDriverBinding::FindEntryPoints()
{
    // Optional: an older library without it is used as before.
    const char* fateName = LibraryLocationOfKind(interfaceKind).requestFateEntry;
    fateEntry = fateName ? reinterpret_cast<TRequestFateEntry>(FindLibrarySymbol(library, fateName)) : nullptr;
    if (interfaceKind == interfaceRmcpPlus) {
        lanOpen = reinterpret_cast<TLanOpenEntry>(FindLibrarySymbol(library, "LanDrvOpen"));
        closeEntry = reinterpret_cast<TLanCloseEntry>(FindLibrarySymbol(library, "LanDrvClose"));
        requestEntry = reinterpret_cast<TLanRequestEntry>(FindLibrarySymbol(library, "LanDrvRequest"));
        return lanOpen && closeEntry && requestEntry;
    }
    rawOpen = reinterpret_cast<TRawOpenEntry>(FindLibrarySymbol(library, "RawOpen"));
    closeEntry = reinterpret_cast<TRawCloseEntry>(FindLibrarySymbol(library, "RawClose"));
    requestEntry = reinterpret_cast<TRawRequestEntry>(FindLibrarySymbol(library, "RawRequest"));
    ipmbRequestEntry = reinterpret_cast<TRawIpmbRequestEntry>(FindLibrarySymbol(library, "RawIPMBRequest"));
    return rawOpen && closeEntry && requestEntry && ipmbRequestEntry;
}

void TDriverBinding::ForgetEntryPoints()
{
    UnloadDynamicLibrary(library);
    library = nullptr;
    lanOpen = nullptr;
    rawOpen = nullptr;
    closeEntry = nullptr;
    requestEntry = nullptr;
    ipmbRequestEntry = nullptr;
    fateEntry = nullptr;
}

bool TDriverBinding::OpenDriver(const SessionParameters* session)
{
    if (handle != 0) return false;
    if (interfaceKind == interfaceRmcpPlus && !session) return false;
    if (!LoadLibraryOfKind()) return false;
    if (!FindEntryPoints()) {
        ForgetEntryPoints();
        return false;
    }
    handle = interfaceKind == interfaceRmcpPlus ? lanOpen(session) : rawOpen();
    if (handle == 0) {
        KeepOpenFailure();
        ForgetEntryPoints();
        return false;
    }
    return true;
}

// The reason text comes from outside the program: it is kept escaped (no
// byte a terminal would act on), cut to its buffer at a whole escape, and
// only ever printed as an argument.
void TDriverBinding::KeepOpenFailure()
{
    openFailure[0] = '\0';
    const char* entryName = LibraryLocationOfKind(interfaceKind).lastErrorEntry;
    if (!entryName) return;
    auto lastError = reinterpret_cast<TLastErrorEntry>(FindLibrarySymbol(library, entryName));
    if (!lastError) return;
    char reason[sizeof openFailure] = {};
    lastError(reason, sizeof reason);
    reason[sizeof reason - 1] = '\0';
    std::string kept;
    for (const char* cursor = reason; *cursor; ++cursor) {
        const std::string shown = EscapeOutsideText(std::string(1, *cursor));
        if (kept.size() + shown.size() >= sizeof openFailure) break;
        kept += shown;
    }
    kept.copy(openFailure, kept.size());
    openFailure[kept.size()] = '\0';
}

TRequestFate TDriverBinding::LastRequestFate() const
{
    if (!fateEntry || handle == 0) return TRequestFate::unknown;
    return RequestFateFromLibrary(fateEntry(handle));
}

void TDriverBinding::CloseDriver()
{
    if (handle == 0 || !library) return;
    if (closeEntry) closeEntry(handle);
    handle = 0;
    ForgetEntryPoints();
}

uint32_t TDriverBinding::DriverRequest(uint8_t netFn, uint8_t command, uint8_t lun, const uint8_t* requestData,
                                       uint16_t requestLength, uint8_t* responseData, uint16_t* responseLength)
{
    completionCode = ccUnspecifiedError;
    if (!requestData || !responseData || !responseLength) return attemptMissingBuffer;
    if (!IsDriverOpen()) return attemptNotOpen;
    if (!IsKcsKind() && interfaceKind != interfaceRmcpPlus) return attemptWrongKind;
    if (!requestEntry) return attemptNoEntryPoint;
    const int32_t status =
        requestEntry(handle, static_cast<uint8_t>((netFn << 2) | lun), command, requestData,
                     static_cast<uint8_t>(requestLength), &completionCode, responseData, responseLength);
    return status == 0 ? attemptAnswered : attemptTransportFailed;
}

uint32_t TDriverBinding::DriverIpmbRequest(uint8_t slaveAddress, uint8_t netFn, uint8_t command, uint8_t lun,
                                           const uint8_t* requestData, uint16_t requestLength, uint8_t* responseData,
                                           uint16_t* responseLength)
{
    completionCode = ccUnspecifiedError;
    if (!requestData || !responseData || !responseLength) return attemptMissingBuffer;
    if (!IsDriverOpen()) return attemptNotOpen;
    if (!IsKcsKind()) return attemptWrongKind;
    if (!ipmbRequestEntry) return attemptNoEntryPoint;
    const int32_t status =
        ipmbRequestEntry(handle, slaveAddress, static_cast<uint8_t>((netFn << 2) | lun), command, requestData,
                         static_cast<uint8_t>(requestLength), &completionCode, responseData, responseLength);
    return status == 0 ? attemptAnswered : attemptTransportFailed;
}
