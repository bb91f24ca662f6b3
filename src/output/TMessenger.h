// TMessenger: the one road of every line the program shows or logs. A caller
// names a message level; the messenger's mode decides whether the text goes
// to standard output, standard error, the log file, or nowhere.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ResultCodes.h"
#include "platform/Formats.h"

enum TMessageLevel : int {
    levelNormal = 0,
    levelError = 1,
    levelDetail = 2,
    levelHelp = 3,
    levelStatus = 4,   // one rewritten console line: spinner, clear line
    levelProgress = 5, // percentages and the device search dots
    levelConsole = 6,
};

enum TMessengerMode : int {
    modeNormal = 0,
    modeQuiet = 1,
    modeRevision = 2,
    modeDebug = 5,
    modeRevisionDebug = 7,
};

// A carriage return, 74 blanks and a carriage return.
extern const char* const ClearLineText;

class TMessenger {
public:
    TMessenger();
    ~TMessenger();
    TMessenger(const TMessenger&) = delete;
    TMessenger& operator=(const TMessenger&) = delete;

    void Print(TMessageLevel level, const char* format, ...) TARVIK_PRINTF_LIKE(3, 4);
    void PrintV(TMessageLevel level, const char* format, va_list arguments);
    // True when a message at this level reaches the console or the log, so
    // a caller can skip building text that nobody would see.
    bool IsShown(TMessageLevel level) const;
    // Print, but the text starts on a line of its own on every stream it
    // reaches: a line left open there is ended first.
    void PrintOnOwnLine(TMessageLevel level, const char* format, ...) TARVIK_PRINTF_LIKE(3, 4);
    // The system's reason for a failed file call (its error number, taken
    // before anything else was printed) as a detail line under the line that
    // named the failure; nothing when the system gave none.
    void PrintSystemReason(const char* indent, int errorNumber);
    // The same for a failure that ends the step: the reason is also kept as
    // the run's failure reason.
    void PrintFailureReason(const char* indent, int errorNumber);

    // Why the step that failed failed, as the library, the session or the
    // system said it, in the words of its detail line without the indent
    // ("RMCP+ session not opened: ..."); already escaped. The latest wins.
    void NoteFailureReason(const std::string& reason) { failureReason = reason; }
    void ForgetFailureReason() { failureReason.clear(); }
    const std::string& FailureReason() const { return failureReason; }

    // False (and no change) for absent text or a name over 255 characters.
    bool SetLogFileName(const char* name);
    const char* GetLogFileName() const { return logFileName.c_str(); }
    // Creates the log and writes the command line as its first line. A log
    // that would be one of keepIntact (the run's inputs) is refused like one
    // that cannot be created.
    [[nodiscard]] TResult OpenLog(int argumentCount, const char* const* arguments,
                                  const std::vector<std::string>& keepIntact = {});
    bool IsLogOpen() const { return logFile != nullptr; }

    int SetMode(int newMode);
    int GetMode() const { return mode; }
    bool IsRevisionMode() const { return mode == modeRevision || mode == modeRevisionDebug; }

    void ClearLine(TMessageLevel level);
    // 0 for yes, 1 for no. End of input answers no.
    int AskYesNo(TMessageLevel level, const char* question);

    // Banner, version text and spinner.
    void ShowBanner();
    void ShowVersion();
    void ShowSpinner(int counter, const char* label);
    bool IsBannerShown() const { return bannerShown; }

    // The run's final report: the message of the result code and its flags,
    // after the failure reason when one is kept.
    void ReportFinalResult(TResult result);

    static const size_t MaxLogFileNameLength = 255;

private:
    bool GoesToOutput(TMessageLevel level) const;
    bool GoesToError(TMessageLevel level) const;
    bool GoesToLog(TMessageLevel level) const;
    void WriteText(FILE* stream, const char* text);
    void WriteMessage(bool ownLine, bool toOutput, bool toError, bool toLog);
    void PrintFormatted(TMessageLevel level, bool ownLine, const char* format, va_list arguments);
    void WriteLogCommandLine(int argumentCount, const char* const* arguments);
    bool IsLineOpen(FILE* stream) const;

    FILE* logFile = nullptr;
    std::string logFileName;
    std::string messageBuffer;
    int mode = modeNormal;
    bool bannerShown = false;
    std::string failureReason;
    // The streams whose last text did not end its line.
    std::vector<FILE*> openLines;
};

extern TMessenger* gMessenger;
[[nodiscard]] TResult CreateMessenger();
[[nodiscard]] TResult DestroyMessenger();

// The log's copy of one command-line argument: a -P value, and the password
// in the authority of a -uri value, become eight asterisks.
std::string MaskArgumentForLog(const char* argument);
// "scheme://user:password@host/..." with the password as eight asterisks.
std::string MaskUriPassword(const std::string& uri);
// Where the password of a URI's authority stands: its first character and
// its length (possibly 0). False when the URI carries none.
bool FindUriPassword(const std::string& uri, size_t* start, size_t* length);
