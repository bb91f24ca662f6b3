// The timed polling loop that several update steps share: send a command
// once a second until the BMC gives the awaited answer or the step's time
// limit passes. Each step's texts and codes are one row of data.
#pragma once
#include <cstdint>
#include <functional>

#include "base/ResultCodes.h"

enum TAwaitedAnswer : uint8_t {
    answerSuccess = 0,      // the command returned 0
    answerUpdateRunning = 1 // the command was refused with base code 15
};

struct TTimedPollStep {
    TAwaitedAnswer awaited;
    // Ends the loop as timed out when the BMC still lacks memory for the
    // image 20 seconds after the start.
    bool insufficientMemoryEnds;
    TResult failureCode;
    const char* clockError;
    const char* startLine;
    const char* stopLine;
    const char* okLine;
    const char* timeoutLine;
    const char* timeoutStatusLine;
};

extern const TTimedPollStep PhaseOnePoll;
extern const TTimedPollStep InitiateUpdatePoll;
extern const TTimedPollStep PhaseTwoPoll;
extern const TTimedPollStep RetrieveImagePoll;
extern const TTimedPollStep KcsPhaseTwoPoll;

const uint32_t PollIntervalMs = 1000;
const double InsufficientMemorySeconds = 20.0;

// 0 when the awaited answer came, failureCode + 512 after the limit (in
// seconds), failureCode alone when the clock cannot be read.
[[nodiscard]] TResult RunTimedPolling(const TTimedPollStep& step, uint16_t limitSeconds,
                                      const std::function<TResult()>& command);

// Prints the start, stop and elapsed lines of a finished loop at level 2.
void PrintLoopTimes(const char* startLine, const char* stopLine, int64_t start, int64_t stop,
                    double elapsed);
