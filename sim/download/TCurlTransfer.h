// One try of an image fetch through libcurl: tftp, ftp and http only, no
// redirects, sockets to loopback addresses only (when asked), the image
// bounded by the request's maximum size, progress and cancel through
// libcurl's progress callback.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/TImageFetcher.h"

// Real-time limits of the network waits (the pauses between tries go
// through the model's clock instead).
struct TDownloadTimeouts {
    uint32_t connectMs = 3000; // TCP connection set-up; a tftp server's answers
    uint32_t replyMs = 5000;   // one ftp reply, a silent data stream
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

// Where one try puts its bytes: image grows from its current size when the
// try resumes, from empty otherwise.
struct TTransferTarget {
    std::string uri; // checked by CheckFetchUri
    std::string host;
    bool isTftp = false;
    bool isHttp = false;
    uint64_t maximumBytes = 0;
};

class TCurlTransfer {
public:
    TCurlTransfer(const TDownloadTimeouts& timeouts, bool loopbackOnly);

    // Resumes after the bytes image already holds (ftp REST, http Range);
    // the caller empties image to start over. tftp always starts over.
    TTransferOutcome Run(const TTransferTarget& target, std::vector<uint8_t>& image, TFetchProgress& progress) const;

private:
    TDownloadTimeouts timeouts;
    bool loopbackOnly;
};

// Outside texts go into error messages; keep them short and printable.
std::string PrintableText(const std::string& text, size_t maxLength = 120);
