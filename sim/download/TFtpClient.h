// ftp download of one file in passive mode: login (anonymous when the URI
// names no user), binary type, size query, optional restart offset, EPSV or
// PASV, RETR, and the closing reply that confirms the transfer.
#pragma once
#include "TProtocolClient.h"

class TFtpClient : public TProtocolClient {
public:
    explicit TFtpClient(const TDownloadTimeouts& timeouts) : timeouts(timeouts) {}
    TTransferOutcome Transfer(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink) override;

private:
    TDownloadTimeouts timeouts;
};

// The data port of a "227 ... (h1,h2,h3,h4,p1,p2)" or "229 ... (|||port|)"
// reply; false when the text holds none.
[[nodiscard]] bool ParsePassivePort(int code, const std::string& text, uint16_t& port);
