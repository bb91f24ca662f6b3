// The ftp client of the image download. The data connection always goes to
// the address of the control connection; the address inside a PASV reply is
// ignored so a server cannot point the simulator at a third host.
#include "TFtpClient.h"

#include <arpa/inet.h>
#include <cstdlib>

#include "TTcpStream.h"

namespace {

const size_t MaxReplyLine = 4096;
const int MaxReplyLines = 200;

struct TFtpReply {
    int code = 0;
    std::string text; // the last line, code included
};

// Needs three digits at the start and ignores what follows: "220-Hello" gives 220, while "22" and
// "2x0" give false and leave code alone.
bool ParseReplyCode(const std::string& line, int& code)
{
    if (line.size() < 3) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return false;
        }
    }
    code = std::atoi(line.substr(0, 3).c_str());
    return true;
}

// One reply, single-line ("220 text") or multi-line ("220-..." to "220 ...").
TWaitResult ReadReply(TTcpStream& control, TFtpReply& reply, std::string& error)
{
    std::string line;
    TWaitResult result = control.ReadLine(line, MaxReplyLine, error);
    if (result != TWaitResult::ready) {
        return result;
    }
    if (!ParseReplyCode(line, reply.code)) {
        error = "malformed ftp reply: " + PrintableText(line);
        return TWaitResult::failed;
    }
    const std::string closing = line.substr(0, 3) + " ";
    for (int count = 0; line.size() > 3 && line[3] == '-'; ++count) {
        if (count == MaxReplyLines) {
            error = "ftp reply too long";
            return TWaitResult::failed;
        }
        result = control.ReadLine(line, MaxReplyLine, error);
        if (result != TWaitResult::ready) {
            return result;
        }
        if (line.compare(0, 4, closing) == 0) {
            break;
        }
    }
    reply.text = PrintableText(line);
    return TWaitResult::ready;
}

TTransferOutcome NetworkOutcome(TWaitResult result, const std::string& error)
{
    if (result == TWaitResult::cancelled) {
        return MakeOutcome(TTransferStatus::cancelled, "cancelled");
    }
    return MakeOutcome(TTransferStatus::interrupted, "ftp: " + error);
}

// The control connection and its command-reply exchange.
class TFtpSession {
public:
    TFtpSession(const TFetchProgress& progress, uint32_t timeoutMs) : control(progress, timeoutMs) {}

    TTcpStream control;
    // Holds the latest reply; the next Exchange overwrites it, so it has to be judged before
    // another command goes out.
    TFtpReply reply;
    TTransferOutcome outcome;

    // Sends a command (nothing for an empty one) and reads its reply; false
    // with outcome set when the connection failed.
    bool Exchange(const std::string& command)
    {
        std::string error;
        TWaitResult result = TWaitResult::ready;
        if (!command.empty()) {
            // The CR LF ends the command, so command itself must hold no line break, or the server
            // would read the rest as another command.
            result = control.WriteText(command + "\r\n", error);
        }
        if (result == TWaitResult::ready) {
            result = ReadReply(control, reply, error);
        }
        if (result != TWaitResult::ready) {
            outcome = NetworkOutcome(result, error);
            return false;
        }
        return true;
    }

    // Builds the outcome from the latest reply and returns false, so a step can end with "return
    // session.Refuse(...)".
    bool Refuse(TTransferStatus status, const std::string& what)
    {
        outcome = MakeOutcome(status, "ftp " + what + " refused: " + reply.text);
        return false;
    }
};

int ReplyClass(const TFtpReply& reply)
{
    return reply.code / 100;
}

// Takes the session from the greeting to binary mode. A greeting in the 4xx class, such as 421,
// ends as interrupted, other unexpected ones as failed.
bool Login(TFtpSession& session, const TDownloadTarget& target)
{
    if (!session.Exchange("")) {
        return false;
    }
    if (session.reply.code != 220) {
        return session.Refuse(ReplyClass(session.reply) == 4 ? TTransferStatus::interrupted : TTransferStatus::failed,
                              "connection");
    }
    const std::string user = target.hasUser ? target.user : "anonymous";
    const std::string password = target.hasUser ? target.password : "anonymous@";
    if (!session.Exchange("USER " + user)) {
        return false;
    }
    // A 230 right after USER means that no password is wanted; PASS is then left out and the USER
    // reply itself is judged below.
    if (session.reply.code == 331 || session.reply.code == 332) {
        if (!session.Exchange("PASS " + password)) {
            return false;
        }
    }
    if (ReplyClass(session.reply) != 2) {
        return session.Refuse(TTransferStatus::failed, "login");
    }
    // Without the image type a server may convert line ends, which would damage the image and make
    // byte counts and restart offsets wrong.
    if (!session.Exchange("TYPE I")) {
        return false;
    }
    return ReplyClass(session.reply) == 2 || session.Refuse(TTransferStatus::failed, "binary type");
}

// Asks the size for the progress; servers without SIZE are fine.
bool QuerySize(TFtpSession& session, const TDownloadTarget& target, TTransferSink& sink)
{
    if (!session.Exchange("SIZE " + target.filePath)) {
        return false;
    }
    if (session.reply.code == 550) {
        return session.Refuse(TTransferStatus::notFound, "file");
    }
    // The digits begin after the code and a blank, at index 4, so "213 7" with five characters is
    // the shortest usable reply; "213 1048576" gives 1048576. Other codes that get here leave the
    // total unset and the download goes on.
    if (session.reply.code != 213 || session.reply.text.size() < 5) {
        return true;
    }
    const uint64_t size = std::strtoull(session.reply.text.c_str() + 4, nullptr, 10);
    if (sink.SetTotal(size) == TTransferStatus::tooLarge) {
        session.outcome =
            MakeOutcome(TTransferStatus::tooLarge, "image of " + std::to_string(size) + " bytes is too large");
        return false;
    }
    return true;
}

// Sets the restart offset when there is something to resume; resumeAt
// tells where the server's bytes will begin.
bool Restart(TFtpSession& session, TTransferSink& sink, uint64_t& resumeAt)
{
    resumeAt = 0;
    const uint64_t offset = sink.ResumeOffset();
    if (offset == 0) {
        return true;
    }
    if (!session.Exchange("REST " + std::to_string(offset))) {
        return false;
    }
    // 350 alone means that the offset was taken. After another reply resumeAt stays 0 and the file
    // is received from its first byte.
    if (session.reply.code == 350) {
        resumeAt = offset;
    }
    return true;
}

bool OpenDataConnection(TFtpSession& session, TTcpStream& data, uint32_t connectMs)
{
    uint16_t port = 0;
    if (!session.Exchange("EPSV")) {
        return false;
    }
    // ParsePassivePort also checks the code, so a server that rejects EPSV, say with 500, fails
    // here and gets PASV as the second try.
    if (!ParsePassivePort(session.reply.code, session.reply.text, port)) {
        if (!session.Exchange("PASV")) {
            return false;
        }
        if (!ParsePassivePort(session.reply.code, session.reply.text, port)) {
            return session.Refuse(TTransferStatus::failed, "passive mode");
        }
    }
    sockaddr_in address = session.control.Peer();
    address.sin_port = htons(port);
    std::string error;
    const TWaitResult result = data.Connect(address, connectMs, error);
    if (result != TWaitResult::ready) {
        session.outcome = NetworkOutcome(result, error);
        return false;
    }
    return true;
}

bool ReceiveData(TFtpSession& session, TTcpStream& data, TTransferSink& sink)
{
    uint8_t buffer[16384];
    for (;;) {
        size_t received = 0;
        std::string error;
        const TWaitResult result = data.ReadSome(buffer, sizeof(buffer), received, error);
        if (result != TWaitResult::ready) {
            session.outcome = NetworkOutcome(result, error);
            return false;
        }
        // A read of 0 bytes is the server closing the data connection, the end of file in ftp
        // stream mode. A broken-off transfer can look the same, which is why Retrieve waits for
        // the closing reply.
        if (received == 0) {
            return true;
        }
        const TTransferStatus appended = sink.Append(buffer, received);
        if (appended != TTransferStatus::done) {
            session.outcome =
                MakeOutcome(appended, appended == TTransferStatus::cancelled ? "cancelled" : "image too large");
            return false;
        }
    }
}

bool Retrieve(TFtpSession& session, const TDownloadTarget& target, TTransferSink& sink,
              const TDownloadTimeouts& timeouts)
{
    uint64_t resumeAt = 0;
    if (!Restart(session, sink, resumeAt)) {
        return false;
    }
    TTcpStream data(sink.Progress(), timeouts.replyMs);
    // The data connection must stand before RETR goes out; if it fails, the short circuit keeps
    // the command from being sent.
    if (!OpenDataConnection(session, data, timeouts.connectMs) || !session.Exchange("RETR " + target.filePath)) {
        return false;
    }
    if (session.reply.code == 550) {
        return session.Refuse(TTransferStatus::notFound, "file");
    }
    if (session.reply.code != 125 && session.reply.code != 150) {
        return session.Refuse(ReplyClass(session.reply) == 4 ? TTransferStatus::interrupted : TTransferStatus::failed,
                              "retrieve");
    }
    // Called after the server accepted RETR, so a refused command does not change where the sink
    // starts.
    sink.StartAt(resumeAt);
    if (!ReceiveData(session, data, sink)) {
        return false;
    }
    data.Close();
    if (!session.Exchange("")) {
        return false;
    }
    // Bytes alone do not prove a whole file: after 426 or 451 the outcome is interrupted even
    // though the data stream ended normally.
    if (ReplyClass(session.reply) != 2) {
        return session.Refuse(TTransferStatus::interrupted, "transfer");
    }
    return true;
}

} // namespace

bool ParsePassivePort(int code, const std::string& text, uint16_t& port)
{
    const size_t open = text.find('(');
    if (open == std::string::npos) {
        return false;
    }
    const char* cursor = text.c_str() + open + 1;
    if (code == 229) {
        if (std::string(cursor).compare(0, 3, "|||") != 0) {
            return false;
        }
        char* end = nullptr;
        // For "|||5001|" the number starts after three bars and gives 5001. An end still at cursor
        // + 3 means that no digit was found, and a missing closing bar is refused too.
        const unsigned long value = std::strtoul(cursor + 3, &end, 10);
        if (end == cursor + 3 || *end != '|' || value < 1 || value > 65535) {
            return false;
        }
        port = static_cast<uint16_t>(value);
        return true;
    }
    if (code != 227) {
        return false;
    }
    unsigned long numbers[6] = {};
    for (int i = 0; i < 6; ++i) {
        char* end = nullptr;
        numbers[i] = std::strtoul(cursor, &end, 10);
        const char expected = i == 5 ? ')' : ',';
        // Six numbers of 0 to 255 each, with a comma after the first five and ")" after the last;
        // the first four are the address, checked for form but not used.
        if (end == cursor || *end != expected || numbers[i] > 255) {
            return false;
        }
        cursor = end + 1;
    }
    // The port is sent as high and low byte: 19 and 137 give 19 * 256 + 137 = 5001. The range
    // check above keeps the result within 65535.
    port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
    return port != 0;
}

TTransferOutcome TFtpClient::Transfer(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink)
{
    TFtpSession session(sink.Progress(), timeouts.replyMs);
    std::string error;
    const TWaitResult connected = session.control.Connect(server, timeouts.connectMs, error);
    if (connected == TWaitResult::cancelled) {
        return MakeOutcome(TTransferStatus::cancelled, "cancelled");
    }
    if (connected != TWaitResult::ready) {
        return MakeOutcome(TTransferStatus::unreachable, "ftp server: " + error);
    }
    // Each step runs only when the one before succeeded, and each sets session.outcome before it
    // returns false.
    if (!Login(session, target) || !QuerySize(session, target, sink) || !Retrieve(session, target, sink, timeouts)) {
        return session.outcome;
    }
    (void)session.Exchange("QUIT");
    // The reply to QUIT is not looked at: Retrieve has already seen the closing reply, so a server
    // that hangs up now does not spoil the download.
    return MakeOutcome(TTransferStatus::done, "");
}
