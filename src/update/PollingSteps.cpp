// The shared timed polling loop and the texts of each step that uses it.
#include "update/PollingSteps.h"

#include "commands/TFirmwareCommands.h"
#include "output/TMessenger.h"
#include "platform/Clock.h"
#include "platform/ElapsedSeconds.h"
#include "update/UpdateInterrupt.h"

const TTimedPollStep PhaseOnePoll = {answerSuccess,
                                     false,
                                     false,
                                     rcPhaseOneFailed,
                                     "\n   Getting system time error\n",
                                     "   Start checking where Phase 1 is ready at %s",
                                     "   Stop checking where Phase 1 is ready at %s",
                                     "   FW Update Phase 1 OK\n",
                                     "   FW Update Phase 1 timeout\n",
                                     "\r   FW Update Phase 1: Timeout\n"};

const TTimedPollStep InitiateUpdatePoll = {answerUpdateRunning,
                                           false,
                                           false,
                                           rcInitRemoteFailed,
                                           "\n   Getting system time error\n",
                                           "   Start checking whether firmware update is initiated at %s",
                                           "   Stop checking whether firmware update is initiated at %s",
                                           "   Init Firmware Update OK\n",
                                           "   Init Firmware Update timeout\n",
                                           "\r   Init Firmware Update: Timeout\n"};

const TTimedPollStep PhaseTwoPoll = {answerSuccess,
                                     false,
                                     false,
                                     rcPhaseTwoFailed,
                                     "\n   Getting system time error \n",
                                     "   Start FW Update Phase 2 at %s",
                                     "   Stop FW Update Phase 2 is ready at %s",
                                     "   FW Update Phase 2 OK\n",
                                     "   FW Update Phase 2 timeout\n",
                                     "\r   FW Update Phase 2: Timeout\n"};

const TTimedPollStep RetrieveImagePoll = {answerSuccess,
                                          false,
                                          false,
                                          rcRetrieveImageFailed,
                                          "\n   Getting system time error \n",
                                          "   Start Retrieve Firmware Image at %s",
                                          "   Stop Retrieve Firmware Image is ready at %s",
                                          "   Retrieve Firmware Image OK\n",
                                          "   Retrieve Firmware Image timeout\n",
                                          "\r   Retrieve Firmware Image: Timeout\n"};

const TTimedPollStep KcsPhaseTwoPoll = {answerSuccess,
                                        true,
                                        true,
                                        rcPhaseTwoFailed,
                                        "\n   Getting system time error \n",
                                        "   Start FW Update Phase 2 at %s",
                                        "   Stop FW Update Phase 2 is ready at %s",
                                        "   FW Update Phase 2 OK\n",
                                        "   FW Update Phase 2 timeout\n",
                                        "\r\n   FW Update Phase 2: Timeout\n"};

const TTimedPollStep UpdateStatusPoll = {answerSuccess,
                                         false,
                                         false,
                                         rcGetUpdateStatusFailed,
                                         "\n   Getting system time error\n",
                                         "   Start getting firmware update status at %s",
                                         "   Stop getting firmware update status at %s",
                                         "   Get Firmware Update Status OK\n",
                                         "   Firmware update status timeout\n",
                                         "\r   Firmware update status: Timeout     \n"};

namespace {

bool IsAwaitedAnswer(TAwaitedAnswer awaited, TResult result)
{
    if (awaited == answerUpdateRunning) return BaseResultCode(result) == rcUpdateInProgress;
    return result == rcSuccess;
}

bool IsMemoryShortage(TResult result)
{
    return result == CombineResultCodes(rcInsufficientMemory, rcRetryLimitFlag) ||
           result == CombineResultCodes(rcAcquiringScratchpad, rcRetryLimitFlag);
}

void WaitBetweenCommands()
{
    PlatformClock().SleepMilliseconds(PollIntervalMs);
    gMessenger->Print(levelDetail, "\n   Wait %d ms between command calls\n", static_cast<int>(PollIntervalMs));
}

} // namespace

void PrintLoopTimes(const char* startLine, const char* stopLine, int64_t start, int64_t stop, double elapsed)
{
    gMessenger->Print(levelDetail, startLine, FormatLocalTime(start).c_str());
    gMessenger->Print(levelDetail, stopLine, FormatLocalTime(stop).c_str());
    gMessenger->Print(levelDetail, "   Elapsed time = %2.0f seconds\n", elapsed);
}

TResult RunPollLoop(TInterruptGate& interrupts, const TTimedPollStep& step, const TPollRules& rules,
                    uint16_t limitSeconds, const std::function<TPollAnswer()>& round)
{
    if (!gMessenger) return rcInternalError;
    const int64_t start = PlatformClock().NowSeconds();
    if (start <= 0) {
        gMessenger->Print(levelDetail, "%s", step.clockError);
        return step.failureCode;
    }
    int64_t now = start;
    double elapsed = 0.0;
    // The limit counts from the start, or from the latest progress of a
    // round that reports it.
    int64_t limitStart = start;
    double sinceLimitStart = 0.0;
    bool clockRead = true;
    bool done = false;
    bool timedOut = false;
    for (;;) {
        WaitBetweenCommands();
        if (interrupts.Check() != rcSuccess) return rcInterrupted;
        const TPollAnswer answer = round();
        clockRead = SecondsSince(start, &now, &elapsed);
        if (clockRead && answer == pollProgressed) limitStart = now;
        sinceLimitStart = static_cast<double>(now - limitStart);
        if (answer == pollAwaited && !rules.answerNeedsClock) {
            done = true;
            break;
        }
        if (!clockRead) {
            gMessenger->Print(levelDetail, "%s", step.clockError);
            return step.failureCode;
        }
        if (sinceLimitStart >= limitSeconds) timedOut = true;
        if (answer == pollRefused) break;
        if (answer == pollAwaited) {
            done = true;
            break;
        }
        if (answer == pollShortOfMemory && step.insufficientMemoryEnds && elapsed >= InsufficientMemorySeconds) {
            gMessenger->Print(levelDetail, "Insufficient memory or fail to acquire memory space.");
            timedOut = true;
            break;
        }
        if (sinceLimitStart > limitSeconds) {
            timedOut = true;
            break;
        }
    }
    if (done && rules.awaitedStatusLine) gMessenger->Print(levelProgress, "%s", rules.awaitedStatusLine);
    if (clockRead) PrintLoopTimes(step.startLine, step.stopLine, start, now, elapsed);
    else gMessenger->Print(levelDetail, "%s", step.clockError);
    if (done) {
        gMessenger->Print(levelDetail, "%s", step.okLine);
        return rcSuccess;
    }
    if (!timedOut) return step.failureCode;
    gMessenger->Print(levelDetail, "%s", step.timeoutLine);
    gMessenger->Print(levelStatus, "%s", step.timeoutStatusLine);
    return CombineResultCodes(step.failureCode, rcTimeoutFlag);
}

TResult RunTimedPolling(const TFirmwareCommands& commands, TInterruptGate& interrupts, const TTimedPollStep& step,
                        uint16_t limitSeconds, const std::function<TResult()>& command)
{
    const TPollRules rules = {false, nullptr};
    return RunPollLoop(interrupts, step, rules, limitSeconds, [&]() {
        const TResult result = command();
        if (IsAwaitedAnswer(step.awaited, result)) return pollAwaited;
        if (step.mayHaveRunEnds && commands.LastRequestFate() == TRequestFate::mayHaveExecuted) return pollRefused;
        return IsMemoryShortage(result) ? pollShortOfMemory : pollAgain;
    });
}
