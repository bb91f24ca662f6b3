// A record of every request the simulated BMC served, one line each, so tests
// can check the exact sequence on the wire. Line format (fields by blanks):
//   +SECONDS.MMM NETFNLUN CMD REQUESTHEX -> CC RESPONSEHEX
// hex in upper case without blanks, "-" for no bytes, and "-> --" when no
// answer was given (dropped, or the BMC was unreachable). A request that a
// console sent again and got the earlier answer for, without the BMC
// executing it again, ends in " repeated"; one that was executed but whose
// answer was lost on the way back ends in " lost". Beside the lines, how
// often each command was executed (lost answers included), repeated and
// left unanswered.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

enum class TTraceOutcome { unanswered, executed, repeated, answerLost };

struct TCommandCounts {
    uint32_t executed = 0;
    uint32_t repeated = 0;
    uint32_t unanswered = 0;
};

class TRequestTrace {
public:
    TRequestTrace() = default;
    ~TRequestTrace();
    TRequestTrace(const TRequestTrace&) = delete;
    TRequestTrace& operator=(const TRequestTrace&) = delete;

    // Also writes every line to this file (flushed per line); false when it
    // cannot be opened.
    [[nodiscard]] bool OpenFile(const std::string& path);

    void Record(uint64_t elapsedMs, uint8_t netFnLun, uint8_t command, const uint8_t* request, size_t requestLength,
                TTraceOutcome outcome, uint8_t completionCode, const uint8_t* response, size_t responseLength);

    // A long-running simulator writes to its file only (the counts are kept
    // all the same).
    void SetKeepInMemory(bool keep);
    std::vector<std::string> Lines() const;
    void Clear();

    TCommandCounts Counts(uint8_t netFnLun, uint8_t command) const;
    // One line per command seen, in order of NETFNLUN and CMD:
    //   NETFNLUN CMD executed N repeated N unanswered N
    std::string CountsText() const;

    static std::string FormatLine(uint64_t elapsedMs, uint8_t netFnLun, uint8_t command, const uint8_t* request,
                                  size_t requestLength, TTraceOutcome outcome, uint8_t completionCode,
                                  const uint8_t* response, size_t responseLength);

private:
    void Count(uint8_t netFnLun, uint8_t command, TTraceOutcome outcome);

    mutable std::mutex guard;
    std::vector<std::string> lines;
    std::map<uint16_t, TCommandCounts> counts; // key: NETFNLUN << 8 | CMD
    std::FILE* file = nullptr;
    bool keepInMemory = true;
};

std::string HexOf(const uint8_t* bytes, size_t count);
