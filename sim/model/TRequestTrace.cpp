// Formatting and keeping of the request trace lines and counts.
#include "TRequestTrace.h"

#include <cinttypes>

std::string HexOf(const uint8_t* bytes, size_t count)
{
    if (count == 0) return "-";
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

TRequestTrace::~TRequestTrace()
{
    if (file != nullptr) std::fclose(file);
}

bool TRequestTrace::OpenFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(guard);
    if (file != nullptr) std::fclose(file);
    file = std::fopen(path.c_str(), "w");
    return file != nullptr;
}

std::string TRequestTrace::FormatLine(uint64_t elapsedMs, uint8_t netFnLun, uint8_t command, const uint8_t* request,
                                      size_t requestLength, TTraceOutcome outcome, uint8_t completionCode,
                                      const uint8_t* response, size_t responseLength)
{
    char head[64];
    std::snprintf(head, sizeof head, "+%" PRIu64 ".%03u %02X %02X ", elapsedMs / 1000,
                  static_cast<unsigned>(elapsedMs % 1000), netFnLun, command);
    std::string line = head;
    line += HexOf(request, requestLength);
    if (outcome == TTraceOutcome::unanswered) return line + " -> --";
    char code[16];
    std::snprintf(code, sizeof code, " -> %02X ", completionCode);
    line += code + HexOf(response, responseLength);
    if (outcome == TTraceOutcome::repeated) return line + " repeated";
    return outcome == TTraceOutcome::answerLost ? line + " lost" : line;
}

void TRequestTrace::Record(uint64_t elapsedMs, uint8_t netFnLun, uint8_t command, const uint8_t* request,
                           size_t requestLength, TTraceOutcome outcome, uint8_t completionCode, const uint8_t* response,
                           size_t responseLength)
{
    {
        // Nobody records: the line is not worth formatting (a long transfer
        // sends hundreds of thousands of requests).
        std::lock_guard<std::mutex> lock(guard);
        Count(netFnLun, command, outcome);
        if (!keepInMemory && file == nullptr) return;
    }
    const std::string line = FormatLine(elapsedMs, netFnLun, command, request, requestLength, outcome, completionCode,
                                        response, responseLength);
    std::lock_guard<std::mutex> lock(guard);
    if (keepInMemory) lines.push_back(line);
    if (file != nullptr) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fflush(file);
    }
}

void TRequestTrace::SetKeepInMemory(bool keep)
{
    std::lock_guard<std::mutex> lock(guard);
    keepInMemory = keep;
}

std::vector<std::string> TRequestTrace::Lines() const
{
    std::lock_guard<std::mutex> lock(guard);
    return lines;
}

void TRequestTrace::Clear()
{
    std::lock_guard<std::mutex> lock(guard);
    lines.clear();
}

void TRequestTrace::Count(uint8_t netFnLun, uint8_t command, TTraceOutcome outcome)
{
    TCommandCounts& entry = counts[static_cast<uint16_t>(netFnLun << 8 | command)];
    switch (outcome) {
    case TTraceOutcome::executed:
    case TTraceOutcome::answerLost: ++entry.executed; break;
    case TTraceOutcome::repeated: ++entry.repeated; break;
    case TTraceOutcome::unanswered: ++entry.unanswered; break;
    }
}

TCommandCounts TRequestTrace::Counts(uint8_t netFnLun, uint8_t command) const
{
    std::lock_guard<std::mutex> lock(guard);
    const auto found = counts.find(static_cast<uint16_t>(netFnLun << 8 | command));
    return found == counts.end() ? TCommandCounts{} : found->second;
}

std::string TRequestTrace::CountsText() const
{
    std::lock_guard<std::mutex> lock(guard);
    std::string text;
    for (const auto& [key, entry] : counts) {
        char line[96];
        std::snprintf(line, sizeof line, "%02X %02X executed %u repeated %u unanswered %u\n",
                      static_cast<unsigned>(key >> 8), static_cast<unsigned>(key & 0xFF), entry.executed,
                      entry.repeated, entry.unanswered);
        text += line;
    }
    return text;
}
