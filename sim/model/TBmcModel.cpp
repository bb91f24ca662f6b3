// The request frame of the simulated BMC: fault injection, reachability,
// dispatch, and the commands outside the update state machine (versions,
// board type, graceful reset, update time-out value).
#include "TBmcModel.h"

#include "BmcProtocol.h"
#include "common/ByteOrder.h"

#include <algorithm>
#include <cstring>

using namespace bmc;

// Takes a request through time, faults and commands in that order: HandleRequest first lets
// AdvanceTime end a due reset or expire an old session, then asks the injected faults, and only
// then calls Dispatch. The handlers share session, the one update in progress, and the pending
// version, which GracefulReset sets and AdvanceTime puts into running when the reset ends.
// HandleRequest passes one reading of the clock down, so these steps agree on the time.
TBmcModel::TBmcModel(TClock& clockToUse, const TBmcSettings& initial, TImageFetcher* imageFetcher)
    : clock(clockToUse), settings(initial), fetcher(imageFetcher), startMs(clockToUse.NowMilliseconds()),
      running(initial.firmware), bootMajor(initial.bootMajor), bootMinor(initial.bootMinor),
      updateTimeoutSeconds(initial.updateTimeoutSeconds)
{
    if (!settings.sysroot.empty())
        disk = std::make_unique<TScratchpadPresenter>(settings.sysroot, settings.scratchpadFileName, faults.disk);
}

TBmcModel::~TBmcModel()
{
    fetch.Stop();
}

// Asking moves time forward too: the call itself can end a reset that is due and put the new
// version in place.
bool TBmcModel::Reachable()
{
    AdvanceTime(clock.NowMilliseconds());
    return !unreachable;
}

void TBmcModel::SetScratchpadImage(const std::vector<uint8_t>& image)
{
    scratchpadImage = image;
    scratchpadImageSet = true;
}

// Things that happen by themselves as time passes: the end of a reset and
// the expiry of the update time-out.
void TBmcModel::AdvanceTime(uint64_t nowMs)
{
    if (disk) disk->Tick(nowMs);
    // A flashed version takes effect here, at the end of the reset, not when flashing completes.
    // With backWithOldVersion it is lost for good, as pendingValid is cleared either way.
    if (unreachable && !unreachableForever && nowMs >= reachableAtMs) {
        unreachable = false;
        if (pendingValid && !faults.backWithOldVersion) {
            running = pendingVersion.version;
            if (pendingVersion.hasBootVersions) {
                bootMajor = pendingVersion.bootMajor;
                bootMinor = pendingVersion.bootMinor;
            }
        }
        pendingValid = false;
    }
    // Only an open session expires; one that is flashing runs on. With 600 seconds set, 600000 ms
    // after the opening is still in time and 600001 is not; 0 means no limit.
    const uint64_t limitMs = static_cast<uint64_t>(updateTimeoutSeconds) * 1000u;
    if (session.phase == TPhase::open && limitMs > 0 && nowMs - session.openedAtMs > limitMs) {
        fetch.Stop();
        session = TSession{};
        timerExpired = true;
    }
}

int32_t TBmcModel::HandleRequest(uint8_t netFnLun, uint8_t command, const uint8_t* requestData, uint8_t requestLength,
                                 uint8_t& completionCode, uint8_t* responseData, uint16_t& responseLength)
{
    const uint64_t nowMs = clock.NowMilliseconds();
    const uint64_t elapsedMs = nowMs - startMs;
    AdvanceTime(nowMs);
    // A null pointer gives an empty request, whatever length came with it.
    const TRequest request(requestData, requestData + (requestData != nullptr ? requestLength : 0));

    // Requests to an unreachable BMC are not matched, so they do not use up a fault's after and
    // count.
    const TRequestFault* fault = unreachable ? nullptr : faults.MatchRequest(NetFnOf(netFnLun), command);
    if (unreachable || (fault != nullptr && fault->drop)) {
        trace.Record(elapsedMs, netFnLun, command, request.data(), request.size(), TTraceOutcome::unanswered, 0,
                     nullptr, 0);
        return 1;
    }

    TAnswer answer;
    // A fault with a code answers in place of the command, which then changes nothing; with a lost
    // answer the command still runs.
    if (fault != nullptr && !fault->loseAnswer) answer.code = fault->completionCode;
    else answer = Dispatch(NetFnOf(netFnLun), command, request, nowMs);

    const size_t capacity = responseData != nullptr ? responseLength : 0;
    // An answer longer than the caller's buffer is cut to fit, and the trace gets the cut length;
    // a null buffer takes 0 bytes.
    const size_t count = std::min(answer.data.size(), capacity);
    if (count > 0) std::memcpy(responseData, answer.data.data(), count);
    responseLength = static_cast<uint16_t>(count);
    completionCode = answer.code;
    const bool lost = fault != nullptr && fault->loseAnswer;
    trace.Record(elapsedMs, netFnLun, command, request.data(), request.size(),
                 lost ? TTraceOutcome::answerLost : TTraceOutcome::executed, answer.code, answer.data.data(), count);
    return lost ? AnswerLostStatus : 0;
}

void TBmcModel::NoteRepeatedRequest(uint8_t netFnLun, uint8_t command, const std::vector<uint8_t>& request,
                                    uint8_t completionCode, const std::vector<uint8_t>& response)
{
    trace.Record(clock.NowMilliseconds() - startMs, netFnLun, command, request.data(), request.size(),
                 TTraceOutcome::repeated, completionCode, response.data(), response.size());
}

TBmcModel::TAnswer TBmcModel::Dispatch(uint8_t netFn, uint8_t command, const TRequest& request, uint64_t nowMs)
{
    // Tested first because this is the one command taken on the OEM function; the same number on
    // the firmware function ends in the default case.
    if (netFn == NetFnOem && command == CmdGracefulReset) return GracefulReset(request, nowMs);
    if (netFn != NetFnFirmware) return TAnswer{CcInvalidCommand, {}};
    switch (command) {
    case CmdPhaseOne: return PhaseOne(request, nowMs);
    case CmdPhaseTwo: return PhaseTwo(request, nowMs);
    case CmdGetUpdateStatus: return GetUpdateStatus(request, nowMs);
    case CmdGetFirmwareVersion: return GetFirmwareVersion(request);
    case CmdCancelUpdate: return CancelUpdate();
    case CmdSetImageStatus: return SetImageStatus(request);
    case CmdInitRemoteUpdate: return InitRemoteUpdate(request, nowMs);
    case CmdSetRemoteConfig: return SetRemoteConfig(request);
    case CmdRetrieveImage: return RetrieveImage(request, nowMs);
    case CmdUpdateFirmware: return UpdateFirmware(request, nowMs);
    case CmdPhaseThree: return PhaseThree(request, nowMs);
    case CmdGetUpdateTimeout: return GetUpdateTimeout(request, nowMs);
    case CmdSetUpdateTimeout: return SetUpdateTimeout(request);
    default: return TAnswer{CcInvalidCommand, {}};
    }
}

TBmcModel::TAnswer TBmcModel::GetFirmwareVersion(const TRequest& request)
{
    if (request.size() != 1) return TAnswer{CcRequestLengthInvalid, {}};
    switch (request[0]) {
    case 0:
        // The revision goes out high byte first: 0x0102 as 01 02.
        return TAnswer{CcOk,
                       {running.major, running.minor, static_cast<uint8_t>(running.revision >> 8),
                        static_cast<uint8_t>(running.revision & 0xFF)}};
    case 1: {
        if (!settings.hasBootVersions || faults.noBootVersions) return TAnswer{CcInvalidDataField, {}};
        TAnswer answer{CcOk, {}};
        answer.data.insert(answer.data.end(), bootMajor.begin(), bootMajor.end());
        answer.data.insert(answer.data.end(), bootMinor.begin(), bootMinor.end());
        return answer;
    }
    case 2:
        if (!settings.boardTypeSupported || faults.boardTypeUnsupported) return TAnswer{CcInvalidDataField, {}};
        return TAnswer{CcOk, {settings.boardType.begin(), settings.boardType.end()}};
    default: return TAnswer{CcInvalidDataField, {}};
    }
}

TBmcModel::TAnswer TBmcModel::GracefulReset(const TRequest& request, uint64_t nowMs)
{
    if (request.size() != 6) return TAnswer{CcRequestLengthInvalid, {}};
    // Three bytes, lowest first: 01 02 00 gives 513.
    const uint32_t enterprise = request[0] | (request[1] << 8) | (request[2] << 16);
    if (enterprise != settings.enterpriseNumber || request[3] != 0x06 || request[4] != 0x43)
        return TAnswer{CcInvalidDataField, {}};

    // The flashed image runs after the reset only when flashing completed
    // (now, or in an update that already ended).
    if (session.phase == TPhase::flashing && FlashPercent(nowMs) >= 100) {
        // Has to be copied before session is cleared below, which drops the flashed version. Below
        // 100 percent, a version already pending from before stays as it is.
        pendingValid = true;
        pendingVersion = session.flashed;
    }
    fetch.Stop();
    session = TSession{};
    if (disk) disk->Remove();
    timerExpired = false;
    // Later requests get no answer until reachableAtMs, or ever with neverBackAfterReset. The
    // answer to this one still goes out, since HandleRequest tested the flag before the dispatch.
    unreachable = true;
    unreachableForever = faults.neverBackAfterReset;
    reachableAtMs = nowMs + settings.resetTimeMs;
    return TAnswer{CcOk, {}};
}

TBmcModel::TAnswer TBmcModel::GetUpdateTimeout(const TRequest& request, uint64_t nowMs)
{
    if (request.size() != 2) return TAnswer{CcRequestLengthInvalid, {}};
    if (request[0] != 0 || request[1] > 1) return TAnswer{CcInvalidDataField, {}};
    uint8_t status = 0;
    uint16_t value = updateTimeoutSeconds;
    // Selector 0 gives the set value with status 0; selector 1 gives the state of the timer, where
    // an expiry counts before the session's phase.
    if (request[1] == 1) {
        if (timerExpired) {
            status = 2;
        } else if (session.phase == TPhase::open) {
            status = 1;
            // Used time is rounded down: with 600 set and 90.5 seconds gone, 510 is left, sent as
            // 01 FE. The test for usedSeconds >= value keeps the subtraction from wrapping.
            const uint64_t usedSeconds = (nowMs - session.openedAtMs) / 1000;
            value = static_cast<uint16_t>(usedSeconds >= value ? 0 : value - usedSeconds);
        } else if (session.phase == TPhase::flashing) {
            status = 1;
        }
    }
    return TAnswer{CcOk, {status, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)}};
}

TBmcModel::TAnswer TBmcModel::SetUpdateTimeout(const TRequest& request)
{
    if (request.size() != 3) return TAnswer{CcRequestLengthInvalid, {}};
    if (request[0] != 0) return TAnswer{CcInvalidDataField, {}};
    const uint16_t value = GetBigEndian16(&request[1]);
    // AdvanceTime would read zero as no limit, so it is refused here.
    if (value == 0) return TAnswer{CcParameterOutOfRange, {}};
    // Applies to a session already open as well, since AdvanceTime measures from its opening
    // against the current value. A shorter one can end it at the next request.
    updateTimeoutSeconds = value;
    return TAnswer{CcOk, {}};
}
