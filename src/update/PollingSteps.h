// The timed polling loop that several update steps share: send a command
// once a second until the BMC gives the awaited answer or the step's time
// limit passes. Each step's texts and codes are one row of data.
#pragma once
#include <cstdint>
#include <functional>

#include "base/ResultCodes.h"
#include "update/UpdateInterrupt.h"

class TFirmwareCommands;

enum TAwaitedAnswer : uint8_t {
    answerSuccess = 0,      // the command returned rcSuccess
    answerUpdateRunning = 1 // the command was refused with rcUpdateInProgress
};

struct TTimedPollStep {
    TAwaitedAnswer awaited;
    // Ends the loop as timed out when the BMC still lacks memory for the
    // image 20 seconds after the start.
    bool insufficientMemoryEnds;
    // Ends the loop when a command of the round may have been executed
    // unanswered: what it sent must not reach the BMC twice.
    bool mayHaveRunEnds;
    TResult failureCode;
    const char* clockError;
    const char* startLine;
    const char* stopLine;
    const char* okLine;
    const char* timeoutLine;
    const char* timeoutStatusLine;
};

// What one command of a poll came to.
enum TPollAnswer : uint8_t {
    pollAgain,         // not there yet: ask again after the interval
    pollProgressed,    // not there yet but moving: the limit counts from now
    pollAwaited,       // the answer the loop waits for
    pollRefused,       // a failure that ends the loop at once
    pollShortOfMemory, // the BMC still lacks memory for the image
};

// How a loop treats the answer it waits for.
struct TPollRules {
    // The awaited answer counts only when the clock can still be read.
    bool answerNeedsClock;
    // Console line (progress level) printed when the awaited answer counts;
    // nullptr for none.
    const char* awaitedStatusLine;
};

extern const TTimedPollStep PhaseOnePoll;
extern const TTimedPollStep InitiateUpdatePoll;
extern const TTimedPollStep PhaseTwoPoll;
extern const TTimedPollStep RetrieveImagePoll;
extern const TTimedPollStep KcsPhaseTwoPoll;
extern const TTimedPollStep UpdateStatusPoll;

const uint32_t PollIntervalMs = 1000;
const double InsufficientMemorySeconds = 20.0;

// The one timed polling loop: a round once a second until the awaited
// answer comes, a refusal ends it or the limit (in seconds) passes, counted
// from the start or from the latest round that reported progress.
// rcSuccess when the awaited answer came, failureCode + rcTimeoutFlag after
// the limit, failureCode alone after a refusal within the limit or when the
// clock cannot be read.
[[nodiscard]] TResult RunPollLoop(TInterruptGate& interrupts, const TTimedPollStep& step, const TPollRules& rules,
                                  uint16_t limitSeconds, const std::function<TPollAnswer()>& round);

// The loop for a step whose command result is the answer (step.awaited
// says which result is awaited); nothing is refused. commands are the ones
// the command goes through, asked for the fate of its last request.
[[nodiscard]] TResult RunTimedPolling(const TFirmwareCommands& commands, TInterruptGate& interrupts,
                                      const TTimedPollStep& step, uint16_t limitSeconds,
                                      const std::function<TResult()>& command);

// Prints the start, stop and elapsed lines of a finished loop at level 2.
void PrintLoopTimes(const char* startLine, const char* stopLine, int64_t start, int64_t stop, double elapsed);
