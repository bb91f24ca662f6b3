// The retry loop around the libcurl transfer and the mapping of its
// outcomes to the failures the BMC model knows.
#include "TNetworkImageFetcher.h"

#include <curl/curl.h>

#include "TFetchUri.h"

namespace {

const uint32_t PauseSliceMs = 100;

bool IsWorthRetrying(TTransferStatus status)
{
    return status == TTransferStatus::unreachable || status == TTransferStatus::interrupted;
}

TFetchFailure FailureOf(TTransferStatus status)
{
    switch (status) {
    case TTransferStatus::done: return TFetchFailure::none;
    case TTransferStatus::unreachable: return TFetchFailure::serverUnreachable;
    case TTransferStatus::notFound: return TFetchFailure::fileNotFound;
    case TTransferStatus::tooLarge: return TFetchFailure::tooLarge;
    case TTransferStatus::cancelled: return TFetchFailure::cancelled;
    case TTransferStatus::interrupted:
    case TTransferStatus::failed: return TFetchFailure::transferFailed;
    }
    return TFetchFailure::transferFailed;
}

bool Fail(TFetchFailure kind, const std::string& text, TFetchFailure& failure, std::string& error)
{
    failure = kind;
    error = text;
    return false;
}

} // namespace

TNetworkImageFetcher::TNetworkImageFetcher(TClock& clock, const TDownloadTimeouts& timeouts, bool loopbackOnly)
    : clock(clock), transfer(timeouts, loopbackOnly)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

bool TNetworkImageFetcher::Pause(uint32_t seconds, const TFetchProgress& progress)
{
    uint64_t left = static_cast<uint64_t>(seconds) * 1000u;
    while (left > 0) {
        if (progress.CancelRequested()) {
            return false;
        }
        const uint32_t step = left < PauseSliceMs ? static_cast<uint32_t>(left) : PauseSliceMs;
        clock.SleepMilliseconds(step);
        left -= step;
    }
    return !progress.CancelRequested();
}

bool TNetworkImageFetcher::Fetch(const TFetchRequest& request, TFetchProgress& progress, std::vector<uint8_t>& image,
                                 TFetchFailure& failure, std::string& error)
{
    image.clear();
    failure = TFetchFailure::none;
    error.clear();
    progress.SetTotalBytes(0);
    progress.SetReceivedBytes(0);
    TFetchUri uri;
    std::string reason;
    if (!CheckFetchUri(request.uri, uri, reason)) {
        // The reason only: the URI itself may carry a password.
        return Fail(TFetchFailure::badUri, "bad image URI: " + reason, failure, error);
    }
    if (!Pause(request.initialDelaySeconds, progress)) {
        return Fail(TFetchFailure::cancelled, "cancelled", failure, error);
    }
    TTransferTarget target;
    target.uri = request.uri;
    target.host = uri.host;
    target.isTftp = uri.scheme == "tftp";
    target.isHttp = uri.scheme == "http";
    target.maximumBytes = request.maximumBytes;
    const uint32_t attempts = static_cast<uint32_t>(request.retryCount) + 1u;
    for (uint32_t attempt = 1;; ++attempt) {
        if (!request.continuousTransfer) {
            image.clear(); // without continuous transfer every try starts from the first byte
        }
        const TTransferOutcome outcome = transfer.Run(target, image, progress);
        if (outcome.status == TTransferStatus::done) {
            return true;
        }
        if (!IsWorthRetrying(outcome.status)) {
            return Fail(FailureOf(outcome.status), outcome.error, failure, error);
        }
        if (attempt >= attempts) {
            const std::string tries = " (" + std::to_string(attempt) + (attempt == 1 ? " attempt)" : " attempts)");
            return Fail(FailureOf(outcome.status), outcome.error + tries, failure, error);
        }
        if (!Pause(request.retryIntervalSeconds, progress)) {
            return Fail(TFetchFailure::cancelled, "cancelled", failure, error);
        }
    }
}
