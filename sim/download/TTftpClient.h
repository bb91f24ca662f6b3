// tftp read of one file in octet mode: 512-byte blocks, one ACK each,
// retransmission on silence, and the server's own port (its transfer ID)
// taken from its first answer.
#pragma once
#include "TProtocolClient.h"

class TTftpClient : public TProtocolClient {
public:
    explicit TTftpClient(const TDownloadTimeouts& timeouts) : timeouts(timeouts) {}
    TTransferOutcome Transfer(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink) override;

private:
    // One read request; askSize adds the transfer-size option.
    TTransferOutcome RunSession(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink,
                                bool askSize, bool& optionRefused);

    TDownloadTimeouts timeouts;
};
