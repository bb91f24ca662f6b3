// Message levels, output modes, the log file and the yes/no question.
#include "output/TMessenger.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "base/OutsideText.h"
#include "platform/Console.h"
#include "platform/FileAccess.h"
#include "platform/SystemError.h"

const char* const ClearLineText = "\r                                                                          \r";

TMessenger* gMessenger = nullptr;

[[nodiscard]] TResult CreateMessenger()
{
    if (gMessenger) return rcSuccess;
    gMessenger = new (std::nothrow) TMessenger();
    return gMessenger ? rcSuccess : rcFailed;
}

[[nodiscard]] TResult DestroyMessenger()
{
    delete gMessenger;
    gMessenger = nullptr;
    return rcSuccess;
}

TMessenger::TMessenger()
{
    messageBuffer.reserve(320);
}

TMessenger::~TMessenger()
{
    if (logFile) {
        fflush(logFile);
        fclose(logFile);
        logFile = nullptr;
    }
}

bool TMessenger::GoesToOutput(TMessageLevel level) const
{
    switch (level) {
    case levelNormal:
    case levelHelp:
    case levelStatus:
    case levelProgress: return mode != modeQuiet;
    case levelDetail: return mode >= 5 && mode <= 9;
    case levelConsole: return true;
    default: return false;
    }
}

bool TMessenger::GoesToError(TMessageLevel level) const
{
    return level == levelError;
}

bool TMessenger::GoesToLog(TMessageLevel level) const
{
    return logFile && level >= levelNormal && level <= levelHelp;
}

void TMessenger::PrintSystemReason(const char* indent, int errorNumber)
{
    const std::string reason = EscapeOutsideText(SystemReasonText(errorNumber));
    if (!reason.empty()) PrintOnOwnLine(levelDetail, "%sSystem reason: %s\n", indent, reason.c_str());
}

void TMessenger::PrintFailureReason(const char* indent, int errorNumber)
{
    const std::string reason = EscapeOutsideText(SystemReasonText(errorNumber));
    if (reason.empty()) return;
    PrintOnOwnLine(levelDetail, "%sSystem reason: %s\n", indent, reason.c_str());
    NoteFailureReason("System reason: " + reason);
}

bool TMessenger::IsShown(TMessageLevel level) const
{
    return GoesToOutput(level) || GoesToError(level) || GoesToLog(level);
}

void TMessenger::Print(TMessageLevel level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintV(level, format, arguments);
    va_end(arguments);
}

void TMessenger::PrintOnOwnLine(TMessageLevel level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintFormatted(level, true, format, arguments);
    va_end(arguments);
}

void TMessenger::PrintV(TMessageLevel level, const char* format, va_list arguments)
{
    PrintFormatted(level, false, format, arguments);
}

void TMessenger::PrintFormatted(TMessageLevel level, bool ownLine, const char* format, va_list arguments)
{
    if (!format) return;
    const bool toOutput = GoesToOutput(level);
    const bool toError = GoesToError(level);
    const bool toLog = GoesToLog(level);
    // Nothing can observe a message that goes nowhere: skip the formatting.
    if (!toOutput && !toError && !toLog) return;

    va_list copy;
    va_copy(copy, arguments);
    const int needed = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0) return;
    messageBuffer.assign(static_cast<size_t>(needed) + 1, '\0');
    vsnprintf(&messageBuffer[0], messageBuffer.size(), format, arguments);
    messageBuffer.resize(static_cast<size_t>(needed));
    WriteMessage(ownLine, toOutput, toError, toLog);
}

void TMessenger::WriteMessage(bool ownLine, bool toOutput, bool toError, bool toLog)
{
    const TConsoleStreams& console = ConsoleStreams();
    FILE* const streams[3] = {toError ? console.error : nullptr, toOutput ? console.output : nullptr,
                              toLog ? logFile : nullptr};
    for (FILE* stream : streams) {
        if (!stream) continue;
        if (ownLine && !messageBuffer.empty() && messageBuffer[0] != '\n' && IsLineOpen(stream))
            WriteText(stream, "\n");
        WriteText(stream, messageBuffer.c_str());
    }
}

bool TMessenger::IsLineOpen(FILE* stream) const
{
    for (FILE* open : openLines) {
        if (open == stream) return true;
    }
    return false;
}

void TMessenger::WriteText(FILE* stream, const char* text)
{
    if (!stream || !text || text[0] == '\0') return;
    fputs(text, stream);
    fflush(stream);
    const bool lineOpen = text[strlen(text) - 1] != '\n';
    if (lineOpen == IsLineOpen(stream)) return;
    if (lineOpen) openLines.push_back(stream);
    else openLines.erase(std::find(openLines.begin(), openLines.end(), stream));
}

bool TMessenger::SetLogFileName(const char* name)
{
    if (!name || strlen(name) > MaxLogFileNameLength) return false;
    logFileName = name;
    return true;
}

TResult TMessenger::OpenLog(int argumentCount, const char* const* arguments, const std::vector<std::string>& keepIntact)
{
    std::vector<TFileIdentity> kept;
    for (const std::string& path : keepIntact) {
        TFileIdentity identity;
        if (PlatformFileIdentity(path.c_str(), &identity)) kept.push_back(identity);
    }
    ClearSystemError();
    logFile = OpenLogForWriting(logFileName.c_str(), kept);
    if (!logFile) {
        const int error = LastSystemError();
        Print(levelError, " Cannot create %s \n", EscapeOutsidePath(logFileName).c_str());
        // The log is not the run's failure, so its reason is not kept for
        // the final report: it is shown at once, beside the error it explains.
        const std::string reason = EscapeOutsideText(SystemReasonText(error));
        if (!reason.empty()) Print(levelError, "   System reason: %s\n", reason.c_str());
        return rcErrorInFile;
    }
    WriteLogCommandLine(argumentCount, arguments);
    return rcSuccess;
}

void TMessenger::WriteLogCommandLine(int argumentCount, const char* const* arguments)
{
    for (int index = 0; index < argumentCount; ++index) {
        if (!arguments || !arguments[index]) continue;
        Print(levelDetail, "%s ", MaskArgumentForLog(arguments[index]).c_str());
    }
    Print(levelDetail, "\n");
}

int TMessenger::SetMode(int newMode)
{
    if (newMode < 10) mode = newMode;
    return newMode;
}

void TMessenger::ClearLine(TMessageLevel level)
{
    Print(level, "%s", ClearLineText);
}

namespace {

// Reads one line; keeps at most the first 255 characters. False at end of
// input with nothing read.
bool ReadAnswerLine(FILE* input, std::string& line)
{
    line.clear();
    bool readAnything = false;
    for (;;) {
        const int character = input ? fgetc(input) : EOF;
        if (character == EOF) return readAnything;
        readAnything = true;
        if (character == '\n') return true;
        if (line.size() < 255) line.push_back(static_cast<char>(character));
    }
}

} // namespace

int TMessenger::AskYesNo(TMessageLevel level, const char* question)
{
    if (mode == modeQuiet || mode == modeRevision || mode == modeRevisionDebug) return 1;
    FILE* input = ConsoleStreams().input;
    DiscardPendingInput(input);
    char answer = ' ';
    std::string line;
    while (answer != 'Y' && answer != 'N') {
        Print(level, "%s", question ? question : "");
        if (!ReadAnswerLine(input, line)) return 1; // no more input: no answer can come
        // A line end typed or piped as CR LF counts as one line end, as the
        // text-mode input of a Windows console reads it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() == 1) answer = static_cast<char>(toupper(static_cast<unsigned char>(line[0])));
        DiscardPendingInput(input);
    }
    return answer == 'Y' ? 0 : 1;
}

void TMessenger::ReportFinalResult(TResult result)
{
    if (result != rcSuccess && !failureReason.empty()) PrintOnOwnLine(levelError, "   %s\n", failureReason.c_str());
    for (const char* message : FinalReportMessages(result)) Print(levelError, "   %s\n", message);
}

bool FindUriPassword(const std::string& uri, size_t* start, size_t* length)
{
    const size_t schemeEnd = uri.find("://");
    const size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const size_t authorityEnd = uri.find('/', authorityStart);
    const size_t at = uri.rfind('@', authorityEnd == std::string::npos ? std::string::npos : authorityEnd);
    if (at == std::string::npos || at < authorityStart) return false;
    const size_t colon = uri.find(':', authorityStart);
    if (colon == std::string::npos || colon > at) return false;
    if (start) *start = colon + 1;
    if (length) *length = at - colon - 1;
    return true;
}

std::string MaskUriPassword(const std::string& uri)
{
    size_t start = 0;
    size_t length = 0;
    if (!FindUriPassword(uri, &start, &length)) return uri;
    return uri.substr(0, start) + "********" + uri.substr(start + length);
}

std::string MaskArgumentForLog(const char* argument)
{
    std::string text = argument ? argument : "";
    if (text.compare(0, 3, "-P=") == 0) return "-P=********";
    if (text.compare(0, 5, "-uri=") == 0) return "-uri=" + MaskUriPassword(text.substr(5));
    return text;
}
