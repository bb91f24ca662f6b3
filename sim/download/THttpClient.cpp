// The http client of the image download. It speaks HTTP/1.0 so that no
// server answers with a chunked body, and closes after one response.
#include "THttpClient.h"

#include <cctype>
#include <cstdlib>

#include "TTcpStream.h"

namespace {

const size_t MaxHeaderLine = 8192;
// The empty line that ends the header counts too, so at most 99 header lines fit.
const int MaxHeaderLines = 100;

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool ParseDecimal(const std::string& text, uint64_t& value)
{
    // 19 digits always fit: 9999999999999999999 is below 2^64, so the loop cannot overflow. On
    // false, value may hold the digits read so far, as 12 from "12a", so callers must go by the
    // result.
    if (text.empty() || text.size() > 19) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

void ParseContentRange(const std::string& value, THttpResponseHead& head)
{
    // bytes first-last/total
    const std::string lower = LowerAsciiCopy(value);
    if (lower.compare(0, 6, "bytes ") != 0) {
        return;
    }
    const size_t dash = lower.find('-', 6);
    const size_t slash = lower.find('/', 6);
    if (dash == std::string::npos || slash == std::string::npos || slash < dash) {
        return;
    }
    if (!ParseDecimal(lower.substr(6, dash - 6), head.rangeFirst)) {
        return;
    }
    const std::string total = lower.substr(slash + 1);
    head.rangeTotal = 0;
    if (total != "*" && !ParseDecimal(total, head.rangeTotal)) {
        return;
    }
    head.hasRange = true;
}

TTransferOutcome NetworkOutcome(TWaitResult result, const std::string& error)
{
    if (result == TWaitResult::cancelled) {
        return MakeOutcome(TTransferStatus::cancelled, "cancelled");
    }
    return MakeOutcome(TTransferStatus::interrupted, "http: " + error);
}

// Here done means just that the header has been read up to its empty line; Transfer takes it as
// the sign to go on.
TTransferOutcome ReadHead(TTcpStream& stream, THttpResponseHead& head)
{
    std::string line;
    std::string error;
    TWaitResult result = stream.ReadLine(line, MaxHeaderLine, error);
    if (result != TWaitResult::ready) {
        return NetworkOutcome(result, error);
    }
    if (!ParseHttpStatusLine(line, head)) {
        return MakeOutcome(TTransferStatus::failed, "malformed http status line: " + PrintableText(line));
    }
    for (int count = 0;; ++count) {
        if (count == MaxHeaderLines) {
            return MakeOutcome(TTransferStatus::failed, "http header too long");
        }
        result = stream.ReadLine(line, MaxHeaderLine, error);
        if (result != TWaitResult::ready) {
            return NetworkOutcome(result, error);
        }
        if (line.empty()) {
            return MakeOutcome(TTransferStatus::done, "");
        }
        ParseHttpHeaderLine(line, head);
    }
}

// Decides from the status where the body's bytes belong.
TTransferOutcome AcceptStatus(const THttpResponseHead& head, uint64_t askedOffset, TTransferSink& sink)
{
    const std::string status = "http status " + std::to_string(head.status);
    if (head.status == 404 || head.status == 410) {
        return MakeOutcome(TTransferStatus::notFound, status + ": file not found");
    }
    if (head.status == 416) {
        sink.StartAt(0); // what we hold does not fit the file any more: start over
        return MakeOutcome(TTransferStatus::interrupted, status + ": range not satisfiable");
    }
    if (head.status >= 500) {
        return MakeOutcome(TTransferStatus::interrupted, status + ": server error");
    }
    // Redirects land here as well, so a 301 or 302 ends as failed and no Location is followed.
    if (head.status != 200 && head.status != 206) {
        return MakeOutcome(TTransferStatus::failed, status + " refused the download");
    }
    // Chunk sizes would stand between the data and end up in the image.
    if (head.chunked) {
        return MakeOutcome(TTransferStatus::failed, "http chunked body not supported");
    }
    uint64_t total = head.hasLength ? head.contentLength : 0;
    uint64_t start = 0;
    if (head.status == 206) {
        // Bytes from another position would be stored in the wrong place, so the range has to
        // begin exactly at the offset sent in the request.
        if (!head.hasRange || head.rangeFirst != askedOffset) {
            return MakeOutcome(TTransferStatus::failed, "http partial answer for another range");
        }
        start = head.rangeFirst;
        // Content-Length of a partial answer counts just the rest: resuming at 500 of 1000 gives a
        // length of 500, and the range names the full 1000.
        total = head.rangeTotal;
    }
    // A 200 to a range request carries the whole file, so start is 0 again even when an offset was
    // asked for.
    sink.StartAt(start);
    if ((total != 0 || head.hasLength) && sink.SetTotal(total) == TTransferStatus::tooLarge) {
        return MakeOutcome(TTransferStatus::tooLarge, "image of " + std::to_string(total) + " bytes is too large");
    }
    return MakeOutcome(TTransferStatus::done, "");
}

TTransferOutcome ReadBody(TTcpStream& stream, const THttpResponseHead& head, TTransferSink& sink)
{
    uint64_t left = head.contentLength;
    uint8_t buffer[16384];
    // Without a length, left is not used and the loop runs until the server closes the connection.
    // A length of 0 skips the loop and ends as done.
    while (!head.hasLength || left > 0) {
        size_t capacity = sizeof(buffer);
        // Never asks for more than is left, so left cannot drop below 0: of 20000 bytes, a full
        // first read takes 16384 and the next may take 3616.
        if (head.hasLength && left < capacity) {
            capacity = static_cast<size_t>(left);
        }
        size_t received = 0;
        std::string error;
        const TWaitResult result = stream.ReadSome(buffer, capacity, received, error);
        if (result != TWaitResult::ready) {
            return NetworkOutcome(result, error);
        }
        if (received == 0) {
            if (!head.hasLength) {
                break;
            }
            return MakeOutcome(TTransferStatus::interrupted,
                               "http connection closed " + std::to_string(left) + " bytes before the end");
        }
        const TTransferStatus appended = sink.Append(buffer, received);
        if (appended != TTransferStatus::done) {
            return MakeOutcome(appended, appended == TTransferStatus::cancelled ? "cancelled" : "image too large");
        }
        left -= head.hasLength ? received : 0;
    }
    return MakeOutcome(TTransferStatus::done, "");
}

} // namespace

std::string EncodeBase64(const std::string& text)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    size_t i = 0;
    // The test adds to i because size() - 2 is unsigned and would wrap for texts shorter than two
    // characters. "Man" is 0x4D616E, cut into 19, 22, 5 and 46, which gives "TWFu".
    for (; i + 2 < text.size(); i += 3) {
        // The casts to uint8_t keep bytes from 0x80 up from turning negative and setting the
        // higher bits.
        const uint32_t group = (static_cast<uint8_t>(text[i]) << 16) | (static_cast<uint8_t>(text[i + 1]) << 8) |
                               static_cast<uint8_t>(text[i + 2]);
        encoded += Alphabet[(group >> 18) & 63];
        encoded += Alphabet[(group >> 12) & 63];
        encoded += Alphabet[(group >> 6) & 63];
        encoded += Alphabet[group & 63];
    }
    const size_t rest = text.size() - i;
    if (rest > 0) {
        // One or two bytes are left; the missing ones count as zero bits and "=" fills up to four
        // characters: "M" gives "TQ==", "Ma" gives "TWE=".
        uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << 16;
        if (rest == 2) {
            group |= static_cast<uint32_t>(static_cast<uint8_t>(text[i + 1])) << 8;
        }
        encoded += Alphabet[(group >> 18) & 63];
        encoded += Alphabet[(group >> 12) & 63];
        encoded += rest == 2 ? Alphabet[(group >> 6) & 63] : '=';
        encoded += '=';
    }
    return encoded;
}

std::string BuildHttpRequest(const TDownloadTarget& target, uint64_t resumeOffset)
{
    // The path goes out as written; decoding it could put blanks or line breaks into the request
    // line.
    std::string request = "GET " + target.rawPath + " HTTP/1.0\r\n";
    request += "Host: " + target.host;
    if (target.port != 80) {
        request += ":" + std::to_string(target.port);
    }
    request += "\r\nUser-Agent: bmcsim\r\nAccept: */*\r\nConnection: close\r\n";
    if (target.hasUser) {
        request += "Authorization: Basic " + EncodeBase64(target.user + ":" + target.password) + "\r\n";
    }
    if (resumeOffset > 0) {
        request += "Range: bytes=" + std::to_string(resumeOffset) + "-\r\n";
    }
    return request + "\r\n";
}

bool ParseHttpStatusLine(const std::string& line, THttpResponseHead& head)
{
    // Clears all fields, so the status line has to be parsed before the header lines or their
    // values would be lost.
    head = THttpResponseHead();
    // Fixed places: in "HTTP/1.1 200 OK" the blank is at 8 and the status at 9 to 11. The size
    // test comes before line[8] is read.
    if (line.compare(0, 7, "HTTP/1.") != 0 || line.size() < 12 || line[8] != ' ') {
        return false;
    }
    for (size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return false;
        }
    }
    // Refuses a fourth digit, as in "HTTP/1.1 2000".
    if (line.size() > 12 && line[12] != ' ') {
        return false;
    }
    head.status = std::atoi(line.substr(9, 3).c_str());
    return true;
}

void ParseHttpHeaderLine(const std::string& line, THttpResponseHead& head)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
        return;
    }
    const std::string name = LowerAsciiCopy(Trim(line.substr(0, colon)));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "content-length") {
        // A length that does not parse counts as none, and ReadBody then reads until the
        // connection closes.
        head.hasLength = ParseDecimal(value, head.contentLength);
    } else if (name == "content-range") {
        ParseContentRange(value, head);
    } else if (name == "transfer-encoding") {
        head.chunked = LowerAsciiCopy(value).find("chunked") != std::string::npos;
    }
}

TTransferOutcome THttpClient::Transfer(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink)
{
    TTcpStream stream(sink.Progress(), timeouts.replyMs);
    std::string error;
    const TWaitResult connected = stream.Connect(server, timeouts.connectMs, error);
    if (connected == TWaitResult::cancelled) {
        return MakeOutcome(TTransferStatus::cancelled, "cancelled");
    }
    if (connected != TWaitResult::ready) {
        return MakeOutcome(TTransferStatus::unreachable, "http server: " + error);
    }
    // Taken once, because the Range header and the check in AcceptStatus must use the same offset.
    const uint64_t offset = sink.ResumeOffset();
    const TWaitResult sent = stream.WriteText(BuildHttpRequest(target, offset), error);
    if (sent != TWaitResult::ready) {
        return NetworkOutcome(sent, error);
    }
    THttpResponseHead head;
    TTransferOutcome outcome = ReadHead(stream, head);
    if (outcome.status == TTransferStatus::done) {
        outcome = AcceptStatus(head, offset, sink);
    }
    if (outcome.status == TTransferStatus::done) {
        outcome = ReadBody(stream, head, sink);
    }
    return outcome;
}
