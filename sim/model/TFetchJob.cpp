// Worker thread and shared state of a remote image fetch.
#include "TFetchJob.h"

TFetchJob::~TFetchJob()
{
    Stop();
}

void TFetchJob::Start(TImageFetcher& fetcher, const TFetchRequest& request, bool synchronous)
{
    Stop();
    BeginRunning(false, 0);
    progress.SetTotalBytes(0);
    progress.SetReceivedBytes(0);
    progress.ResetCancel();
    if (synchronous) Run(fetcher, request);
    else worker = std::thread(&TFetchJob::Run, this, std::ref(fetcher), request);
}

void TFetchJob::StartUnreachable(uint64_t failAtMs)
{
    Stop();
    BeginRunning(true, failAtMs);
}

void TFetchJob::BeginRunning(bool withoutServer, uint64_t failAtMs)
{
    std::lock_guard<std::mutex> lock(guard);
    state = TState::running;
    image.clear();
    failure = TFetchFailure::none;
    error.clear();
    unreachable = withoutServer;
    failAt = failAtMs;
}

void TFetchJob::Run(TImageFetcher& fetcher, TFetchRequest request)
{
    std::vector<uint8_t> fetched;
    TFetchFailure why = TFetchFailure::none;
    std::string text;
    const bool ok = fetcher.Fetch(request, progress, fetched, why, text);
    std::lock_guard<std::mutex> lock(guard);
    if (ok && !progress.CancelRequested()) {
        image = std::move(fetched);
        state = TState::succeeded;
        return;
    }
    state = TState::failed;
    failure = ok ? TFetchFailure::cancelled : (why == TFetchFailure::none ? TFetchFailure::transferFailed : why);
    error = text.empty() ? "fetch failed" : text;
}

void TFetchJob::Stop()
{
    progress.RequestCancel();
    Join();
    std::lock_guard<std::mutex> lock(guard);
    if (state == TState::running) {
        state = TState::failed;
        failure = TFetchFailure::cancelled;
        error = "cancelled";
    }
}

void TFetchJob::Join()
{
    if (worker.joinable()) worker.join();
}

TFetchJob::TState TFetchJob::State(uint64_t nowMs)
{
    std::lock_guard<std::mutex> lock(guard);
    if (state == TState::running && unreachable && nowMs >= failAt) {
        state = TState::failed;
        failure = TFetchFailure::serverUnreachable;
        error = "download server unreachable";
    }
    return state;
}

uint8_t TFetchJob::Percent(uint64_t nowMs)
{
    const TState now = State(nowMs);
    if (now == TState::succeeded) return 100;
    const uint64_t total = progress.TotalBytes();
    if (total == 0) return 0;
    const uint64_t received = progress.ReceivedBytes();
    const uint64_t percent = received >= total ? 99 : received * 100 / total;
    return static_cast<uint8_t>(percent > 99 ? 99 : percent);
}

std::vector<uint8_t> TFetchJob::Image()
{
    std::lock_guard<std::mutex> lock(guard);
    return image;
}

TFetchFailure TFetchJob::Failure()
{
    std::lock_guard<std::mutex> lock(guard);
    return failure;
}

std::string TFetchJob::Error()
{
    std::lock_guard<std::mutex> lock(guard);
    return error;
}
