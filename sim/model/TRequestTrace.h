// A record of every request the simulated BMC served, one line each, so tests
// can check the exact sequence on the wire. Line format (fields by blanks):
//   +SECONDS.MMM NETFNLUN CMD REQUESTHEX -> CC RESPONSEHEX
// hex in upper case without blanks, "-" for no bytes, and "-> --" when no
// answer was given (dropped, or the BMC was unreachable).
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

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
                bool answered, uint8_t completionCode, const uint8_t* response, size_t responseLength);

    // A long-running simulator writes to its file only.
    void SetKeepInMemory(bool keep);
    std::vector<std::string> Lines() const;
    void Clear();

    static std::string FormatLine(uint64_t elapsedMs, uint8_t netFnLun, uint8_t command, const uint8_t* request,
                                  size_t requestLength, bool answered, uint8_t completionCode, const uint8_t* response,
                                  size_t responseLength);

private:
    mutable std::mutex guard;
    std::vector<std::string> lines;
    std::FILE* file = nullptr;
    bool keepInMemory = true;
};

std::string HexOf(const uint8_t* bytes, size_t count);
