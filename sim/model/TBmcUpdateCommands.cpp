// The firmware-update state machine of the simulated BMC: opening an update
// (Phase 1 or Init Remote Firmware Update), receiving the image in pieces,
// from the virtual disk or from a server, checking and flashing it, and the
// status the client polls meanwhile.
#include "TBmcModel.h"

#include "BmcProtocol.h"
#include "common/ByteOrder.h"

#include <fstream>
#include <iterator>

using namespace bmc;

namespace {

bool SchemeSupported(const std::string& uri)
{
    for (const char* scheme : {"tftp://", "ftp://", "http://"}) {
        if (uri.rfind(scheme, 0) == 0 && uri.size() > std::string(scheme).size()) return true;
    }
    return false;
}

constexpr uint64_t RemoteImageLimit = 64ull * 1024 * 1024;

} // namespace

bool TBmcModel::Ready(uint64_t nowMs) const
{
    return !faults.neverReady && nowMs >= session.openedAtMs + settings.readyTimeMs;
}

bool TBmcModel::MemoryReady(uint64_t nowMs) const
{
    return Ready(nowMs) && nowMs >= session.openedAtMs + faults.memoryNotReadySeconds * 1000ull;
}

void TBmcModel::OpenSession(bool integrated, bool remote, uint64_t reservedBytes, uint64_t nowMs)
{
    fetch.Stop();
    session = TSession{};
    session.phase = TPhase::open;
    session.integrated = integrated;
    session.remote = remote;
    session.openedAtMs = nowMs;
    session.reservedBytes = reservedBytes;
    session.pieces.Reset(reservedBytes);
    if (disk) disk->Remove();
    timerExpired = false;
    lastImageProblem.clear();
}

uint8_t TBmcModel::CheckTask(const TRequest& request) const
{
    if (request[0] > 1) return CcVersionNotSupported;
    if (session.phase == TPhase::idle || !session.integrated) return CcUpdateNotInitiated;
    if (request[1] != session.taskId) return CcInvalidTaskId;
    return CcOk;
}

TBmcModel::TAnswer TBmcModel::PhaseOne(const TRequest& request, uint64_t nowMs)
{
    if (request.size() != 4 && request.size() != 1) return TAnswer{CcRequestLengthInvalid, {}};
    if (request.size() == 4 && faults.refuseNewPhaseOne) return TAnswer{faults.newPhaseOneCode, {}};
    if (faults.otherUpdateRunning) return TAnswer{CcUpdateInProgress, {}};
    if (session.phase != TPhase::idle)
        return TAnswer{static_cast<uint8_t>(Ready(nowMs) ? CcUpdateInProgress : CcNodeBusy), {}};
    const uint64_t reserved = request.size() == 4 ? static_cast<uint64_t>(GetBigEndian32(request.data())) * 1024u
                                                  : static_cast<uint64_t>(request[0]) << 20;
    OpenSession(false, false, reserved, nowMs);
    return TAnswer{CcOk, {}};
}

TBmcModel::TAnswer TBmcModel::AcceptPiece(uint32_t piece, const uint8_t* data, size_t length, uint64_t nowMs)
{
    if (!MemoryReady(nowMs)) return TAnswer{CcNodeBusy, {}};
    if (const uint8_t refusal = faults.MatchPiece(piece)) return TAnswer{refusal, {}};
    switch (session.pieces.AddPiece(piece, data, length)) {
    case TPieceReceiver::TPieceResult::accepted: return TAnswer{CcOk, {}};
    case TPieceReceiver::TPieceResult::tooLarge: return TAnswer{CcInsufficientMemory, {}};
    default: return TAnswer{CcInvalidDataField, {}};
    }
}

TBmcModel::TAnswer TBmcModel::PhaseTwo(const TRequest& request, uint64_t nowMs)
{
    if (session.phase == TPhase::idle) return TAnswer{CcUpdateNotInitiated, {}};
    if (session.integrated || session.phase != TPhase::open) return TAnswer{CcNotInThisState, {}};
    if (request.empty()) {
        // The usb form: present the virtual disk once memory is there.
        if (!MemoryReady(nowMs)) return TAnswer{CcNodeBusy, {}};
        session.diskAttached = true;
        if (disk) disk->Request(session.reservedBytes, nowMs);
        return TAnswer{CcOk, {}};
    }
    if (request.size() < 5 || request[4] != request.size() - 5) return TAnswer{CcRequestLengthInvalid, {}};
    return AcceptPiece(GetBigEndian32(request.data()), request.data() + 5, request.size() - 5, nowMs);
}

// The image the update will flash, wherever it came from; false when none
// is there (yet).
bool TBmcModel::TakeImage(std::vector<uint8_t>& image, uint64_t nowMs)
{
    if (session.remote) {
        if (fetch.State(nowMs) != TFetchJob::TState::succeeded) return false;
        image = fetch.Image();
        return true;
    }
    if (disk && disk->Requested()) {
        // Whatever the disk holds is flashed; a missing, short or damaged
        // file shows in the update status.
        std::ifstream file(disk->ImageFolder() + "/" + settings.scratchpadFileName, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return true;
    }
    if (session.diskAttached || session.inbandInterface == 0) {
        if (scratchpadImageSet) {
            image = scratchpadImage;
            return true;
        }
        if (settings.scratchpadFolder.empty()) return false;
        std::ifstream file(settings.scratchpadFolder + "/" + settings.scratchpadFileName, std::ios::binary);
        if (!file) return false;
        image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return true;
    }
    if (!session.pieces.Complete()) return false;
    image = session.pieces.Image();
    return true;
}

TBmcModel::TAnswer TBmcModel::StartFlash(uint64_t nowMs)
{
    if (session.phase != TPhase::open) return TAnswer{CcNotInThisState, {}};
    std::vector<uint8_t> image;
    if (!TakeImage(image, nowMs)) return TAnswer{CcNotInThisState, {}};
    const std::array<uint8_t, 4>* board =
        settings.boardTypeSupported && !faults.boardTypeUnsupported ? &settings.boardType : nullptr;
    session.flashed = CheckFirmwareImage(image, board);
    session.flashStartMs = nowMs;
    if (session.flashed.valid) {
        session.phase = TPhase::flashing;
    } else {
        // Accepted as a command; the status then tells that the image is bad.
        session.phase = TPhase::flashFailed;
        session.failureCode = CcImageSignatureInvalid;
        lastImageProblem = session.flashed.problem;
    }
    return TAnswer{CcOk, {}};
}

TBmcModel::TAnswer TBmcModel::PhaseThree(const TRequest& request, uint64_t nowMs)
{
    if (!request.empty()) return TAnswer{CcRequestLengthInvalid, {}};
    if (session.phase == TPhase::idle) return TAnswer{CcUpdateNotInitiated, {}};
    if (session.integrated) return TAnswer{CcNotInThisState, {}};
    return StartFlash(nowMs);
}

uint8_t TBmcModel::FlashPercent(uint64_t nowMs) const
{
    uint64_t elapsed = nowMs - session.flashStartMs;
    if (faults.stallPercent >= 0) {
        // The flash stands still at the stall's percentage for its length.
        const uint64_t stallStartMs = static_cast<uint64_t>(faults.stallPercent) * settings.flashTimeMs / 100;
        if (elapsed > stallStartMs)
            elapsed = elapsed > stallStartMs + faults.stallMs ? elapsed - faults.stallMs : stallStartMs;
    }
    uint64_t percent = settings.flashTimeMs == 0 ? 100 : elapsed * 100 / settings.flashTimeMs;
    if (percent > 100) percent = 100;
    if (faults.stuckPercent >= 0 && percent > static_cast<uint64_t>(faults.stuckPercent))
        percent = static_cast<uint64_t>(faults.stuckPercent);
    return static_cast<uint8_t>(percent);
}

TBmcModel::TAnswer TBmcModel::GetUpdateStatus(const TRequest& request, uint64_t nowMs)
{
    if (request.size() != 1) return TAnswer{CcRequestLengthInvalid, {}};
    const uint8_t kind = request[0];
    if (kind != StatusKindFlash && kind != StatusKindTransfer) return TAnswer{CcInvalidDataField, {}};
    if (faults.otherUpdateRunning) return TAnswer{CcUpdateInProgress, {}};
    if (session.phase == TPhase::idle) return TAnswer{CcUpdateNotInitiated, {}};

    if (kind == StatusKindTransfer) {
        if (!session.remote || !session.fetchStarted) return TAnswer{CcOk, {0}};
        if (fetch.State(nowMs) == TFetchJob::TState::failed) return TAnswer{CcImageTransferFailed, {}};
        return TAnswer{CcOk, {fetch.Percent(nowMs)}};
    }
    switch (session.phase) {
    case TPhase::flashFailed: return TAnswer{session.failureCode, {}};
    case TPhase::flashing: {
        const uint8_t percent = FlashPercent(nowMs);
        if (percent >= 100) {
            // Once it has told 100 percent the update is over: the BMC is
            // idle again and its next reset starts the new firmware.
            pendingValid = true;
            pendingVersion = session.flashed;
            session = TSession{};
        }
        return TAnswer{CcOk, {percent}};
    }
    default: return TAnswer{CcOk, {0}};
    }
}

TBmcModel::TAnswer TBmcModel::SetImageStatus(const TRequest& request)
{
    if (request.size() != 2) return TAnswer{CcRequestLengthInvalid, {}};
    if (session.phase == TPhase::idle) return TAnswer{CcUpdateNotInitiated, {}};
    if (request[0] > 1 || request[1] != 0) return TAnswer{CcInvalidDataField, {}};
    session.privateStorageCleared = request[0] == 1;
    return TAnswer{CcOk, {}};
}

TBmcModel::TAnswer TBmcModel::CancelUpdate()
{
    fetch.Stop();
    session = TSession{};
    if (disk) disk->Remove();
    return TAnswer{CcOk, {}};
}

TBmcModel::TAnswer TBmcModel::InitRemoteUpdate(const TRequest& request, uint64_t nowMs)
{
    if (request.size() != 4 && request.size() != 7) return TAnswer{CcRequestLengthInvalid, {}};
    const uint8_t version = request[0];
    const uint8_t source = request[1];
    const uint8_t form = request[2];
    if (version > 1) return TAnswer{CcVersionNotSupported, {}};
    if (source > 1 || form > 1) return TAnswer{CcInvalidDataField, {}};
    if (request.size() != (form == 0 ? 4u : 7u)) return TAnswer{CcRequestLengthInvalid, {}};
    if (faults.otherUpdateRunning) return TAnswer{CcUpdateInProgress, {}};
    if (session.phase != TPhase::idle) {
        const bool ready = session.remote || Ready(nowMs);
        return TAnswer{static_cast<uint8_t>(ready ? CcUpdateInProgress : CcNodeBusy), {}};
    }
    uint64_t reserved = RemoteImageLimit;
    if (source == 1)
        reserved = form == 0 ? static_cast<uint64_t>(request[3]) << 20
                             : static_cast<uint64_t>(GetBigEndian32(request.data() + 3)) * 1024u;
    OpenSession(true, source == 0, reserved, nowMs);
    session.taskId = nextTaskId;
    nextTaskId = static_cast<uint8_t>(nextTaskId == 255 ? 1 : nextTaskId + 1);
    return TAnswer{CcOk, {session.taskId}};
}

TBmcModel::TAnswer TBmcModel::SetRemoteConfig(const TRequest& request)
{
    if (request.size() < 5) return TAnswer{CcRequestLengthInvalid, {}};
    if (const uint8_t refusal = CheckTask(request)) return TAnswer{refusal, {}};
    if (request[3] != 0) return TAnswer{CcInvalidDataField, {}};
    const uint8_t selector = request[2];
    if (selector == 1) {
        if (request.size() < 9) return TAnswer{CcRequestLengthInvalid, {}};
        const uint16_t offset = GetBigEndian16(request.data() + 5);
        const uint16_t length = GetBigEndian16(request.data() + 7);
        if (length != request.size() - 9 || request[4] > 1) return TAnswer{CcRequestLengthInvalid, {}};
        if (session.uri.AddPiece(request[4] == 1, offset, request.data() + 9, length) !=
            TUriAssembler::TPieceResult::accepted)
            return TAnswer{CcParameterOutOfRange, {}};
        session.fetchRequest.uri = session.uri.Uri();
        return TAnswer{CcOk, {}};
    }
    if (selector < 2 || selector > 6) return TAnswer{CcParameterNotSupported, {}};
    if (request.size() != 5) return TAnswer{CcRequestLengthInvalid, {}};
    const uint8_t value = request[4];
    switch (selector) {
    case 2:
        if (value > 1) return TAnswer{CcParameterOutOfRange, {}};
        session.inbandInterface = value;
        break;
    case 3: session.fetchRequest.retryCount = value; break;
    case 4: session.fetchRequest.retryIntervalSeconds = value; break;
    case 5: session.fetchRequest.initialDelaySeconds = value; break;
    default:
        if (value > 1) return TAnswer{CcParameterOutOfRange, {}};
        session.fetchRequest.continuousTransfer = value == 1;
        break;
    }
    return TAnswer{CcOk, {}};
}

void TBmcModel::StartFetch(uint64_t nowMs)
{
    session.fetchStarted = true;
    session.fetchRequest.maximumBytes = session.reservedBytes;
    if (fetcher == nullptr || faults.downloadServerUnreachable) {
        const TFetchRequest& p = session.fetchRequest;
        const uint64_t seconds = p.initialDelaySeconds + static_cast<uint64_t>(p.retryCount) * p.retryIntervalSeconds;
        fetch.StartUnreachable(nowMs + seconds * 1000u);
        return;
    }
    fetch.Start(*fetcher, session.fetchRequest, settings.synchronousFetch);
}

TBmcModel::TAnswer TBmcModel::RetrieveImage(const TRequest& request, uint64_t nowMs)
{
    if (request.size() < 2) return TAnswer{CcRequestLengthInvalid, {}};
    if (const uint8_t refusal = CheckTask(request)) return TAnswer{refusal, {}};
    if (session.phase != TPhase::open) return TAnswer{CcNotInThisState, {}};

    if (request.size() > 2) {
        // A piece of an image sent through the system interface.
        if (session.remote || session.inbandInterface != 1) return TAnswer{CcNotInThisState, {}};
        if (request.size() < 7 || request[6] != request.size() - 7) return TAnswer{CcRequestLengthInvalid, {}};
        return AcceptPiece(GetBigEndian32(request.data() + 2), request.data() + 7, request.size() - 7, nowMs);
    }
    if (!session.remote) {
        if (session.inbandInterface > 1) return TAnswer{CcNotInThisState, {}};
        if (!MemoryReady(nowMs)) return TAnswer{CcNodeBusy, {}};
        session.diskAttached = session.inbandInterface == 0;
        if (disk && session.diskAttached) disk->Request(session.reservedBytes, nowMs);
        return TAnswer{CcOk, {}};
    }
    if (!session.uri.Complete() || !SchemeSupported(session.uri.Uri())) return TAnswer{CcInvalidUri, {}};
    if (session.fetchStarted && fetch.State(nowMs) == TFetchJob::TState::running)
        return TAnswer{CcRetrieveInProgress, {}};
    StartFetch(nowMs);
    return TAnswer{CcOk, {}};
}

TBmcModel::TAnswer TBmcModel::UpdateFirmware(const TRequest& request, uint64_t nowMs)
{
    if (request.size() != 2) return TAnswer{CcRequestLengthInvalid, {}};
    if (const uint8_t refusal = CheckTask(request)) return TAnswer{refusal, {}};
    if (session.remote && session.fetchStarted && fetch.State(nowMs) == TFetchJob::TState::running)
        return TAnswer{CcRetrieveInProgress, {}};
    return StartFlash(nowMs);
}
