// The seam between the simulated BMC and whatever fetches a remote firmware
// image for it (tftp, ftp, http). The model asks for one image per remote
// update and reports the progress it sees here through the update status.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// What the BMC was told by Set Remote Firmware Update Config.
struct TFetchRequest {
    std::string uri;                             // as received, pieces reassembled
    uint8_t retryCount = 0;                      // server connection retries after the first try
    uint8_t retryIntervalSeconds = 0;            // pause between connection tries
    uint8_t initialDelaySeconds = 0;             // pause before the first try
    bool continuousTransfer = false;             // keep a stalled transfer going instead of giving up
    uint64_t maximumBytes = 64u * 1024u * 1024u; // refuse images larger than this
};

// Why a fetch failed; the model turns it into the BMC's answers.
enum class TFetchFailure {
    none,
    badUri,            // scheme not supported or URI malformed
    serverUnreachable, // no connection after every retry
    fileNotFound,      // server answered, image not there
    transferFailed,    // connection lost or protocol error mid-transfer
    tooLarge,          // image above maximumBytes
    cancelled          // CancelRequested() became true
};

// Shared between the fetching thread and the model's request handler, so
// every field is atomic. The fetcher writes sizes, the model reads them and
// may ask for cancellation.
class TFetchProgress {
public:
    void SetTotalBytes(uint64_t bytes) { totalBytes.store(bytes); }
    void AddReceivedBytes(uint64_t bytes) { receivedBytes.fetch_add(bytes); }
    void SetReceivedBytes(uint64_t bytes) { receivedBytes.store(bytes); }
    uint64_t TotalBytes() const { return totalBytes.load(); } // 0 = not known (yet)
    uint64_t ReceivedBytes() const { return receivedBytes.load(); }
    void RequestCancel() { cancelRequested.store(true); }
    bool CancelRequested() const { return cancelRequested.load(); }
    void ResetCancel() { cancelRequested.store(false); } // the model, before a new fetch

private:
    std::atomic<uint64_t> totalBytes{0};
    std::atomic<uint64_t> receivedBytes{0};
    std::atomic<bool> cancelRequested{false};
};

// Fetches one image. Called on a worker thread of the model (or inline when
// the model is set to fetch synchronously, as in-process tests do). Must
// return within about 100 ms after progress.CancelRequested() turns true,
// also while it waits between connection tries. On success returns true with
// the image bytes; on failure false, failure set and error a short text for
// the simulator's log.
class TImageFetcher {
public:
    virtual ~TImageFetcher() = default;
    virtual bool Fetch(const TFetchRequest& request, TFetchProgress& progress, std::vector<uint8_t>& image,
                       TFetchFailure& failure, std::string& error) = 0;
};
