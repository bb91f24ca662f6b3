// The inner seam of the image download: one client per protocol moves the
// file from one server into a TTransferSink; the fetcher around it does the
// waiting, retrying and resuming.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "TDownloadUri.h"
#include "model/TImageFetcher.h"

// Real-time limits of the network waits (the retry pauses go through the
// injected clock instead).
struct TDownloadTimeouts {
    uint32_t connectMs = 3000;        // TCP connection set-up
    uint32_t replyMs = 5000;          // one ftp reply, the http header, a silent data stream
    uint32_t tftpRetransmitMs = 1000; // wait for a tftp packet before sending ours again
    uint32_t tftpRetransmitLimit = 5; // resends before the server counts as gone
};

enum class TTransferStatus {
    done,
    unreachable, // no connection or no first answer: worth another try
    interrupted, // the server went away mid-way: worth another try, resumable
    notFound,    // the server says the file is not there
    failed,      // refused or not understood; another try would not help
    tooLarge,
    cancelled
};

struct TTransferOutcome {
    TTransferStatus status = TTransferStatus::done;
    std::string error;
};

// Collects the image of one fetch across attempts.
class TTransferSink {
public:
    TTransferSink(std::vector<uint8_t>& image, TFetchProgress& progress, uint64_t maximumBytes)
        : image(image), progress(progress), maximumBytes(maximumBytes)
    {
    }

    // Bytes already held that a resuming client may ask the server to skip.
    uint64_t ResumeOffset() const { return image.size(); }
    // The client's next bytes belong at offset: ResumeOffset() to resume, 0 to start over.
    void StartAt(uint64_t offset);
    [[nodiscard]] TTransferStatus SetTotal(uint64_t totalBytes);
    [[nodiscard]] TTransferStatus Append(const uint8_t* data, size_t length);
    uint64_t Total() const { return progress.TotalBytes(); }
    const TFetchProgress& Progress() const { return progress; }

private:
    std::vector<uint8_t>& image;
    TFetchProgress& progress;
    uint64_t maximumBytes;
};

class TProtocolClient {
public:
    virtual ~TProtocolClient() = default;
    virtual TTransferOutcome Transfer(const TDownloadTarget& target, const sockaddr_in& server,
                                      TTransferSink& sink) = 0;
};

// Server texts go into error messages; keep them short and printable.
std::string PrintableText(const std::string& text, size_t maxLength = 120);

TTransferOutcome MakeOutcome(TTransferStatus status, const std::string& error);
