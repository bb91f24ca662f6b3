// A BMC as its firmware-update commands see it: versions, board type, the
// update state machine (legacy Phase 1/2/3 and the integrated remote update
// commands), flashing progress over time, the graceful reset, and injected
// faults. One entry takes a request and gives the answer, so it serves both
// in-process tests (on a virtual clock) and the bmcsim program.
#pragma once
#include "TBmcFaults.h"
#include "TBmcSettings.h"
#include "TFetchJob.h"
#include "TImageCheck.h"
#include "TImageFetcher.h"
#include "TPieceReceiver.h"
#include "TRequestTrace.h"
#include "TScratchpadPresenter.h"
#include "TUriAssembler.h"
#include "common/Clock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBmcModel {
public:
    // fetcher may be nullptr: remote fetches then fail as if the server
    // could not be reached.
    TBmcModel(TClock& clock, const TBmcSettings& settings, TImageFetcher* fetcher = nullptr);
    ~TBmcModel();
    TBmcModel(const TBmcModel&) = delete;
    TBmcModel& operator=(const TBmcModel&) = delete;

    // Serves one request. Returns 0 when the BMC answered (completionCode and
    // responseData valid, responseLength in: capacity, out: bytes), non-zero
    // when no answer came (the caller sees a transport failure):
    // AnswerLostStatus when the request was executed and its answer (filled
    // in all the same) lost on the way back, 1 when it was not served.
    static constexpr int32_t AnswerLostStatus = 2;
    int32_t HandleRequest(uint8_t netFnLun, uint8_t command, const uint8_t* requestData, uint8_t requestLength,
                          uint8_t& completionCode, uint8_t* responseData, uint16_t& responseLength);

    // A front end answered a repeat of an earlier request with the answer it
    // got, without executing it again: only the trace records it.
    void NoteRepeatedRequest(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                             uint8_t completionCode, const std::vector<uint8_t>& response);

    TBmcFaults& Faults() { return faults; }
    TRequestTrace& Trace() { return trace; }
    const TBmcSettings& Settings() const { return settings; }

    // What tests look at.
    TFirmwareVersion RunningVersion() const { return running; }
    bool UpdateOpen() const { return session.phase != TPhase::idle; }
    // True while a flash runs and has not yet reached 100 percent: a cancel
    // or a reset now would lose it.
    bool FlashingNow() const
    {
        return session.phase == TPhase::flashing && FlashPercent(clock.NowMilliseconds()) < 100;
    }
    // True when an update is open that nothing will end by itself: neither
    // flashing nor done.
    bool LockedByOpenUpdate() const { return session.phase == TPhase::open || session.phase == TPhase::flashFailed; }
    bool Reachable();
    std::string RemoteUri() const { return session.uri.Uri(); }
    const TFetchRequest& RemoteParameters() const { return session.fetchRequest; }
    const std::vector<uint8_t>& ReceivedImage() const { return session.pieces.Image(); }
    const std::string& LastImageProblem() const { return lastImageProblem; }
    bool PrivateStorageCleared() const { return session.privateStorageCleared; }
    uint16_t UpdateTimeoutSeconds() const { return updateTimeoutSeconds; }
    // The image a usb-mode update finds on the virtual disk, for in-process use.
    void SetScratchpadImage(const std::vector<uint8_t>& image);
    // Another owner of the virtual USB disk in place of the --sysroot one.
    void UseDisk(std::unique_ptr<TVirtualDisk> owner) { disk = std::move(owner); }
    // Lets time-driven changes happen without a request (the late disk).
    void Tick() { AdvanceTime(clock.NowMilliseconds()); }
    // Waits until a remote fetch on the worker thread has ended by itself.
    void WaitForFetch() { fetch.Join(); }

private:
    enum class TPhase { idle, open, flashing, flashFailed };
    enum class TSource { none, pieces, scratchpad, remote };

    struct TSession {
        TPhase phase = TPhase::idle;
        bool integrated = false; // opened by Init Remote Firmware Update
        bool remote = false;     // the BMC fetches the image itself
        uint8_t taskId = 0;
        uint8_t inbandInterface = 0xFF; // 0 virtual disk, 1 system interface, 0xFF not set
        bool diskAttached = false;
        uint64_t openedAtMs = 0;
        uint64_t reservedBytes = 0;
        TPieceReceiver pieces;
        TUriAssembler uri;
        TFetchRequest fetchRequest;
        bool fetchStarted = false;
        bool privateStorageCleared = false;
        uint64_t flashStartMs = 0;
        uint8_t failureCode = 0;
        TImageCheckResult flashed;
    };

    struct TAnswer {
        uint8_t code = 0;
        std::vector<uint8_t> data;
    };
    using TRequest = std::vector<uint8_t>;

    void AdvanceTime(uint64_t nowMs);
    TAnswer Dispatch(uint8_t netFn, uint8_t command, const TRequest& request, uint64_t nowMs);

    TAnswer GetFirmwareVersion(const TRequest& request);
    TAnswer GracefulReset(const TRequest& request, uint64_t nowMs);
    TAnswer GetUpdateTimeout(const TRequest& request, uint64_t nowMs);
    TAnswer SetUpdateTimeout(const TRequest& request);

    TAnswer PhaseOne(const TRequest& request, uint64_t nowMs);
    TAnswer PhaseTwo(const TRequest& request, uint64_t nowMs);
    TAnswer PhaseThree(const TRequest& request, uint64_t nowMs);
    TAnswer GetUpdateStatus(const TRequest& request, uint64_t nowMs);
    TAnswer SetImageStatus(const TRequest& request);
    TAnswer CancelUpdate();
    TAnswer InitRemoteUpdate(const TRequest& request, uint64_t nowMs);
    TAnswer SetRemoteConfig(const TRequest& request);
    TAnswer RetrieveImage(const TRequest& request, uint64_t nowMs);
    TAnswer UpdateFirmware(const TRequest& request, uint64_t nowMs);

    uint8_t CheckTask(const TRequest& request) const;
    bool Ready(uint64_t nowMs) const;
    bool MemoryReady(uint64_t nowMs) const;
    void OpenSession(bool integrated, bool remote, uint64_t reservedBytes, uint64_t nowMs);
    TAnswer AcceptPiece(uint32_t piece, const uint8_t* data, size_t length, uint64_t nowMs);
    TAnswer StartFlash(uint64_t nowMs);
    bool TakeImage(std::vector<uint8_t>& image, uint64_t nowMs);
    uint8_t FlashPercent(uint64_t nowMs) const;
    void StartFetch(uint64_t nowMs);

    TClock& clock;
    TBmcSettings settings;
    TImageFetcher* fetcher;
    TBmcFaults faults;
    TRequestTrace trace;
    TSession session;
    TFetchJob fetch;

    uint64_t startMs;
    TFirmwareVersion running;
    std::array<uint8_t, 4> bootMajor;
    std::array<uint8_t, 4> bootMinor;
    bool unreachable = false;
    bool unreachableForever = false;
    uint64_t reachableAtMs = 0;
    TImageCheckResult pendingVersion; // what the next reset brings up
    bool pendingValid = false;
    uint16_t updateTimeoutSeconds;
    bool timerExpired = false;
    uint8_t nextTaskId = 1;
    std::vector<uint8_t> scratchpadImage;
    bool scratchpadImageSet = false;
    std::string lastImageProblem;
    std::unique_ptr<TVirtualDisk> disk; // with a sysroot or another owner only
};
