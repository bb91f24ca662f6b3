// The retry loop around the protocol clients and the mapping of their
// outcomes to the failures the BMC model knows.
#include "TNetworkImageFetcher.h"

#include "TFtpClient.h"
#include "THttpClient.h"
#include "TNetSocket.h"
#include "TTftpClient.h"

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
    : clock(clock), timeouts(timeouts), loopbackOnly(loopbackOnly)
{
}

std::unique_ptr<TProtocolClient> TNetworkImageFetcher::MakeClient(TDownloadScheme scheme) const
{
    switch (scheme) {
    case TDownloadScheme::tftp: return std::make_unique<TTftpClient>(timeouts);
    case TDownloadScheme::ftp: return std::make_unique<TFtpClient>(timeouts);
    case TDownloadScheme::http: return std::make_unique<THttpClient>(timeouts);
    }
    return nullptr;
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

TTransferOutcome TNetworkImageFetcher::RunAttempt(const TDownloadTarget& target, TProtocolClient& client,
                                                  TTransferSink& sink) const
{
    sockaddr_in server{};
    std::string error;
    if (!ResolveHost(target.host, target.port, loopbackOnly, server, error)) {
        return MakeOutcome(TTransferStatus::unreachable, error);
    }
    TTransferOutcome outcome = client.Transfer(target, server, sink);
    const uint64_t total = sink.Total();
    if (outcome.status == TTransferStatus::done && total != 0 && sink.ResumeOffset() != total) {
        outcome = MakeOutcome(TTransferStatus::interrupted, "received " + std::to_string(sink.ResumeOffset()) + " of " +
                                                                std::to_string(total) + " bytes");
    }
    return outcome;
}

bool TNetworkImageFetcher::Fetch(const TFetchRequest& request, TFetchProgress& progress, std::vector<uint8_t>& image,
                                 TFetchFailure& failure, std::string& error)
{
    image.clear();
    failure = TFetchFailure::none;
    error.clear();
    progress.SetTotalBytes(0);
    progress.SetReceivedBytes(0);
    TDownloadTarget target;
    std::string reason;
    if (!ParseDownloadUri(request.uri, target, reason)) {
        // The reason only: the URI itself may carry a password.
        return Fail(TFetchFailure::badUri, "bad image URI: " + reason, failure, error);
    }
    std::unique_ptr<TProtocolClient> client = MakeClient(target.scheme);
    if (!Pause(request.initialDelaySeconds, progress)) {
        return Fail(TFetchFailure::cancelled, "cancelled", failure, error);
    }
    TTransferSink sink(image, progress, request.maximumBytes);
    const uint32_t attempts = static_cast<uint32_t>(request.retryCount) + 1u;
    for (uint32_t attempt = 1;; ++attempt) {
        if (!request.continuousTransfer) {
            sink.StartAt(0); // without continuous transfer every try starts from the first byte
        }
        const TTransferOutcome outcome = RunAttempt(target, *client, sink);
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
