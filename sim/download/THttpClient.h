// http download of one file: a GET with Host, Connection: close, Basic
// credentials from the URI and a Range when resuming; the body is taken by
// Content-Length or up to the closing of the connection.
#pragma once
#include "TProtocolClient.h"

class THttpClient : public TProtocolClient {
public:
    explicit THttpClient(const TDownloadTimeouts& timeouts) : timeouts(timeouts) {}
    TTransferOutcome Transfer(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink) override;

private:
    TDownloadTimeouts timeouts;
};

// The request text for target, asking for the bytes from resumeOffset on
// when it is not 0.
std::string BuildHttpRequest(const TDownloadTarget& target, uint64_t resumeOffset);

std::string EncodeBase64(const std::string& text);

// What the client needs from a response header.
struct THttpResponseHead {
    int status = 0;
    bool hasLength = false;
    uint64_t contentLength = 0;
    bool hasRange = false; // Content-Range: bytes first-last/total
    uint64_t rangeFirst = 0;
    uint64_t rangeTotal = 0; // 0 when the server wrote "*"
    bool chunked = false;
};

[[nodiscard]] bool ParseHttpStatusLine(const std::string& line, THttpResponseHead& head);
// Reads one "Name: value" line into head; unknown names are skipped.
void ParseHttpHeaderLine(const std::string& line, THttpResponseHead& head);
