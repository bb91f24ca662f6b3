// Fetches generated images from real tftp, ftp and http servers on
// 127.0.0.1, and checks the failures: missing file, refused login, closed
// port, silent server, size limit, cancel. Pauses between tries run on a
// virtual clock; only the short socket timeouts take real time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ServerFixtures.h"
#include "TNetworkImageFetcher.h"
#include "common/Clock.h"
#include "support/TestFiles.h"

namespace {

const size_t TftpBlockSizeForTests = 512;

// Short real timeouts keep the failure cases at a second or less.
TDownloadTimeouts ShortTimeouts()
{
    TDownloadTimeouts timeouts;
    timeouts.connectMs = 1000;
    timeouts.replyMs = 2000;
    return timeouts;
}

std::vector<unsigned char> MakeImage(size_t size, uint32_t seed)
{
    std::vector<unsigned char> bytes(size);
    uint32_t state = seed;
    for (unsigned char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 16);
    }
    return bytes;
}

const char* KindName(TTestServerKind kind)
{
    switch (kind) {
    case TTestServerKind::tftp: return "tftp";
    case TTestServerKind::ftp: return "ftp";
    case TTestServerKind::http: return "http";
    }
    return "?";
}

struct TFetchResult {
    bool ok = false;
    std::vector<uint8_t> image;
    TFetchFailure failure = TFetchFailure::none;
    std::string error;
    uint64_t received = 0;
    uint64_t total = 0;
};

TFetchResult RunFetch(TClock& clock, const TFetchRequest& request, TFetchProgress& progress)
{
    TNetworkImageFetcher fetcher(clock, ShortTimeouts());
    TFetchResult result;
    result.ok = fetcher.Fetch(request, progress, result.image, result.failure, result.error);
    result.received = progress.ReceivedBytes();
    result.total = progress.TotalBytes();
    return result;
}

TFetchResult RunFetch(TClock& clock, const TFetchRequest& request)
{
    TFetchProgress progress;
    return RunFetch(clock, request, progress);
}

TFetchRequest RequestFor(const std::string& uri)
{
    TFetchRequest request;
    request.uri = uri;
    return request;
}

// A served folder with the generated images and a running server.
class ServedImages : public ::testing::TestWithParam<TTestServerKind> {
protected:
    // False (the test then skips) when the server program is not installed.
    bool StartServer(TTestServerSettings settings, std::string& reason)
    {
        settings.kind = GetParam();
        settings.folder = folder.Path();
        return server.Start(settings, reason);
    }

    std::vector<unsigned char> AddImage(const std::string& name, size_t size)
    {
        const std::vector<unsigned char> bytes = MakeImage(size, static_cast<uint32_t>(size));
        WriteBinaryFile(folder.File(name), bytes);
        return bytes;
    }

    TTemporaryFolder folder;
    TTestServer server;
    TVirtualClock clock;
};

#define START_OR_SKIP(settings)                                                                                        \
    do {                                                                                                               \
        std::string reason_;                                                                                           \
        if (!TestServerAvailable(GetParam(), reason_)) {                                                               \
            GTEST_SKIP() << reason_;                                                                                   \
        }                                                                                                              \
        ASSERT_TRUE(StartServer(settings, reason_)) << reason_;                                                        \
    } while (false)

TEST_P(ServedImages, WholeImagesArriveByteForByte)
{
    // Odd size: a short last tftp block; 512 * 512: an empty last block;
    // one byte: a single short block.
    const size_t sizes[] = {300001, 262144, 1};
    for (size_t size : sizes) {
        AddImage("fw-" + std::to_string(size) + ".bin", size);
    }
    AddImage("sub/ignored", 0); // the folder exists so nested paths work
    MakeFolders(folder.File("sub"));
    const std::vector<unsigned char> nested = AddImage("sub/nested.bin", 1025);
    START_OR_SKIP(TTestServerSettings());
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::vector<unsigned char> expected = MakeImage(size, static_cast<uint32_t>(size));
        const TFetchResult result = RunFetch(clock, RequestFor(server.Uri("fw-" + std::to_string(size) + ".bin")));
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.failure, TFetchFailure::none);
        EXPECT_TRUE(result.image == expected) << "received " << result.image.size() << " bytes";
        EXPECT_EQ(result.received, size);
        EXPECT_EQ(result.total, size);
    }
    const TFetchResult result = RunFetch(clock, RequestFor(server.Uri("sub/nested.bin")));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.image == nested);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 0u);
}

TEST_P(ServedImages, InitialDelayPassesOnTheClockBeforeTheFetch)
{
    const std::vector<unsigned char> expected = AddImage("fw.bin", 5000);
    START_OR_SKIP(TTestServerSettings());
    TFetchRequest request = RequestFor(server.Uri("fw.bin"));
    request.initialDelaySeconds = 7;
    request.retryCount = 3;
    request.retryIntervalSeconds = 20;
    const TFetchResult result = RunFetch(clock, request);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(result.image == expected);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 7000u); // no retry pause after a good first try
}

TEST_P(ServedImages, MissingFileIsReportedWithoutRetries)
{
    AddImage("fw.bin", 100);
    START_OR_SKIP(TTestServerSettings());
    TFetchRequest request = RequestFor(server.Uri("absent.bin"));
    request.retryCount = 4;
    request.retryIntervalSeconds = 5;
    const TFetchResult result = RunFetch(clock, request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, TFetchFailure::fileNotFound) << result.error;
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 0u);
}

TEST_P(ServedImages, ImageAboveTheLimitIsRefused)
{
    AddImage("fw.bin", 20000);
    START_OR_SKIP(TTestServerSettings());
    TFetchRequest request = RequestFor(server.Uri("fw.bin"));
    request.maximumBytes = 19999;
    const TFetchResult result = RunFetch(clock, request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, TFetchFailure::tooLarge) << result.error;
    EXPECT_LE(result.image.size(), 19999u);

    request.maximumBytes = 20000;
    const TFetchResult fits = RunFetch(clock, request);
    EXPECT_TRUE(fits.ok) << fits.error;
    EXPECT_EQ(fits.image.size(), 20000u);
}

// tftp has no login, so only ftp and http run this group.
class ServedImagesWithLogin : public ServedImages {};

TEST_P(ServedImagesWithLogin, CredentialsFromTheUriAreUsed)
{
    const std::vector<unsigned char> expected = AddImage("fw.bin", 70001);
    TTestServerSettings settings;
    settings.user = "bmcuser";
    settings.password = "s3cr:et";
    START_OR_SKIP(settings);

    const TFetchResult good = RunFetch(clock, RequestFor(server.Uri("fw.bin")));
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_TRUE(good.image == expected);

    const std::string scheme = KindName(GetParam());
    const std::string hostPart = "127.0.0.1:" + std::to_string(server.Port()) + "/fw.bin";
    const std::string refusedUris[] = {
        scheme + "://bmcuser:wrong@" + hostPart, scheme + "://other:s3cr:et@" + hostPart,
        scheme + "://" + hostPart, // anonymous
    };
    for (const std::string& uri : refusedUris) {
        SCOPED_TRACE(uri);
        TFetchRequest request = RequestFor(uri);
        request.retryCount = 2;
        request.retryIntervalSeconds = 1;
        const TFetchResult refused = RunFetch(clock, request);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.failure, TFetchFailure::transferFailed) << refused.error;
        EXPECT_NE(refused.error.find(GetParam() == TTestServerKind::ftp ? "login refused: 530" : "status 401"),
                  std::string::npos)
            << refused.error;
        EXPECT_EQ(refused.error.find("s3cr"), std::string::npos) << "password in the error text";
    }
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 0u) << "a refused login is not retried";
}

TEST_P(ServedImages, ServerStoppedAfterStartIsUnreachable)
{
    AddImage("fw.bin", 100);
    START_OR_SKIP(TTestServerSettings());
    const std::string uri = server.Uri("fw.bin");
    server.Stop();
    TFetchRequest request = RequestFor(uri);
    request.retryCount = 2;
    request.retryIntervalSeconds = 3;
    request.initialDelaySeconds = 1;
    const TFetchResult result = RunFetch(clock, request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, TFetchFailure::serverUnreachable) << result.error;
    EXPECT_NE(result.error.find("(3 attempts)"), std::string::npos) << result.error;
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 1000u + 2u * 3000u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ServedImages,
                         ::testing::Values(TTestServerKind::tftp, TTestServerKind::ftp, TTestServerKind::http),
                         [](const ::testing::TestParamInfo<TTestServerKind>& info) {
                             return std::string(KindName(info.param));
                         });
INSTANTIATE_TEST_SUITE_P(Protocols, ServedImagesWithLogin,
                         ::testing::Values(TTestServerKind::ftp, TTestServerKind::http),
                         [](const ::testing::TestParamInfo<TTestServerKind>& info) {
                             return std::string(KindName(info.param));
                         });

TEST(TftpWithoutOptions, ServerThatRefusesTheSizeOptionStillServes)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::tftp, reason)) {
        GTEST_SKIP() << reason;
    }
    TTemporaryFolder folder;
    const size_t sizes[] = {1536, 1537};
    for (size_t size : sizes) {
        WriteBinaryFile(folder.File("fw-" + std::to_string(size)), MakeImage(size, 99));
    }
    TTestServerSettings settings;
    settings.kind = TTestServerKind::tftp;
    settings.folder = folder.Path();
    settings.tftpSizeOption = false;
    TTestServer server;
    ASSERT_TRUE(server.Start(settings, reason)) << reason;
    TVirtualClock clock;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        TFetchRequest request = RequestFor(server.Uri("fw-" + std::to_string(size)));
        request.maximumBytes = size;
        const TFetchResult result = RunFetch(clock, request);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.image == MakeImage(size, 99));
        EXPECT_EQ(result.received, size);
        EXPECT_EQ(result.total, 0u) << "the size is not known without the option";

        request.maximumBytes = size - 1; // found out only while the blocks come
        const TFetchResult tooLarge = RunFetch(clock, request);
        EXPECT_EQ(tooLarge.failure, TFetchFailure::tooLarge) << tooLarge.error;
    }
}

TEST(TftpLargeImage, BlockNumbersWrapAfter65535)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::tftp, reason)) {
        GTEST_SKIP() << reason;
    }
    // 65537 full blocks and a short one: the block number passes 65535.
    const size_t size = 65537u * TftpBlockSizeForTests + 100u;
    TTemporaryFolder folder;
    const std::vector<unsigned char> expected = MakeImage(size, 7);
    WriteBinaryFile(folder.File("big.bin"), expected);
    TTestServerSettings settings;
    settings.kind = TTestServerKind::tftp;
    settings.folder = folder.Path();
    TTestServer server;
    ASSERT_TRUE(server.Start(settings, reason)) << reason;
    TVirtualClock clock;
    const TFetchResult result = RunFetch(clock, RequestFor(server.Uri("big.bin")));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.image.size(), size);
    EXPECT_TRUE(result.image == expected);
}

// A UDP socket that reads requests and never answers, counting them.
class TSilentUdpServer {
public:
    TSilentUdpServer() { fd = BindLoopbackSocket(true, port); }
    ~TSilentUdpServer() { close(fd); }
    // Datagrams waiting now.
    int CountRequests()
    {
        int count = 0;
        char buffer[600];
        while (recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
            ++count;
        }
        return count;
    }
    uint16_t port = 0;

private:
    int fd = -1;
};

TEST(SilentServer, TftpGivesUpAfterEveryRetry)
{
    TSilentUdpServer silent;
    TVirtualClock clock;
    TFetchRequest request = RequestFor("tftp://127.0.0.1:" + std::to_string(silent.port) + "/fw.bin");
    request.retryCount = 2;
    request.retryIntervalSeconds = 4;
    const TFetchResult result = RunFetch(clock, request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, TFetchFailure::serverUnreachable) << result.error;
    EXPECT_NE(result.error.find("no answer from tftp server"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("(3 attempts)"), std::string::npos) << result.error;
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 2u * 4000u);
    EXPECT_GE(silent.CountRequests(), 3) << "every try asks the server";
}

TEST(HttpRedirect, IsNotTakenForTheImage)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::http, reason)) {
        GTEST_SKIP() << reason;
    }
    TTemporaryFolder folder;
    MakeFolders(folder.File("sub"));
    WriteBinaryFile(folder.File("sub/fw.bin"), MakeImage(100, 1));
    TTestServerSettings settings;
    settings.kind = TTestServerKind::http;
    settings.folder = folder.Path();
    TTestServer server;
    ASSERT_TRUE(server.Start(settings, reason)) << reason;
    TVirtualClock clock;
    // A folder without its slash: the server answers with a redirect and a page.
    const TFetchResult result = RunFetch(clock, RequestFor(server.Uri("sub")));
    EXPECT_FALSE(result.ok) << result.image.size() << " bytes of a redirect page taken";
    EXPECT_EQ(result.failure, TFetchFailure::transferFailed) << result.error;
    EXPECT_NE(result.error.find("http status 30"), std::string::npos) << result.error;
}

// A TCP listener that takes each connection and closes it at once.
class THangingUpServer {
public:
    THangingUpServer()
    {
        fd = BindLoopbackSocket(false, port);
        listen(fd, 8);
        worker = std::thread([this] { Serve(); });
    }
    ~THangingUpServer()
    {
        stop = true;
        worker.join();
        close(fd);
    }
    uint16_t port = 0;
    std::atomic<int> accepted{0};

private:
    void Serve()
    {
        while (!stop) {
            pollfd entry = {fd, POLLIN, 0};
            if (poll(&entry, 1, 20) > 0) {
                const int client = accept(fd, nullptr, nullptr);
                if (client >= 0) {
                    ++accepted;
                    close(client);
                }
            }
        }
    }
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

TEST(HangingUpServer, DroppedConnectionsAreRetriedThenReported)
{
    const char* const schemes[] = {"ftp", "http"};
    for (const char* scheme : schemes) {
        SCOPED_TRACE(scheme);
        THangingUpServer server;
        TVirtualClock clock;
        TFetchRequest request =
            RequestFor(std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port) + "/fw.bin");
        request.retryCount = 3;
        request.retryIntervalSeconds = 2;
        const TFetchResult result = RunFetch(clock, request);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failure, TFetchFailure::transferFailed) << result.error;
        EXPECT_NE(result.error.find("(4 attempts)"), std::string::npos) << result.error;
        EXPECT_EQ(server.accepted.load(), 4);
        EXPECT_EQ(clock.TotalSleptMilliseconds(), 3u * 2000u);
    }
}

TEST(Unreachable, ClosedPortsAndForeignHostsUseEveryTry)
{
    const uint16_t closedTcp = FindFreeLoopbackPort(false);
    const std::string cases[] = {
        "ftp://127.0.0.1:" + std::to_string(closedTcp) + "/fw.bin",
        "http://127.0.0.1:" + std::to_string(closedTcp) + "/fw.bin",
        // Never contacted: only loopback is allowed, so nothing leaves the machine.
        "http://192.0.2.1/fw.bin",
        "tftp://192.0.2.1/fw.bin",
        "ftp://fileserver/fw.bin",
    };
    for (const std::string& uri : cases) {
        SCOPED_TRACE(uri);
        TVirtualClock clock;
        TFetchRequest request = RequestFor(uri);
        request.retryCount = 5;
        request.retryIntervalSeconds = 10;
        request.initialDelaySeconds = 2;
        const auto started = std::chrono::steady_clock::now();
        const TFetchResult result = RunFetch(clock, request);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failure, TFetchFailure::serverUnreachable) << result.error;
        EXPECT_NE(result.error.find("(6 attempts)"), std::string::npos) << result.error;
        EXPECT_EQ(clock.TotalSleptMilliseconds(), 2000u + 5u * 10000u);
    }
}

TEST(BadUri, RefusedBeforeAnyWait)
{
    const char* const cases[] = {
        "gopher://127.0.0.1/fw.bin",
        "file:///etc/passwd", // libcurl would read a local file
        "dict://127.0.0.1/fw.bin",
        "tftp://127.0.0.1:0/fw.bin",
        "ftp://127.0.0.1/",
        "fw.bin",
        "ftp://user:pw%0D%0AQUIT@127.0.0.1/fw.bin",
    };
    for (const char* uri : cases) {
        SCOPED_TRACE(uri);
        TVirtualClock clock;
        TFetchRequest request = RequestFor(uri);
        request.initialDelaySeconds = 3;
        const TFetchResult result = RunFetch(clock, request);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failure, TFetchFailure::badUri);
        EXPECT_EQ(result.error.find("pw"), std::string::npos) << result.error;
        EXPECT_EQ(clock.TotalSleptMilliseconds(), 0u);
    }
}

// A virtual clock that asks for cancellation once a given time has passed.
class TCancellingClock : public TVirtualClock {
public:
    TCancellingClock(TFetchProgress& progress, uint64_t cancelAfterMs)
        : progress(progress), cancelAfterMs(cancelAfterMs)
    {
    }
    void SleepMilliseconds(uint32_t milliseconds) override
    {
        TVirtualClock::SleepMilliseconds(milliseconds);
        if (TotalSleptMilliseconds() >= cancelAfterMs) {
            progress.RequestCancel();
        }
    }

private:
    TFetchProgress& progress;
    uint64_t cancelAfterMs;
};

TEST(Cancel, PausesEndWithinATenthOfASecond)
{
    struct TCase {
        uint8_t initialDelay;
        uint8_t retryInterval;
        uint64_t cancelAfterMs;
    };
    const TCase cases[] = {{30, 0, 1250}, {0, 60, 2050}, {1, 60, 30000}};
    const uint16_t closed = FindFreeLoopbackPort(false);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.cancelAfterMs);
        TFetchProgress progress;
        TCancellingClock clock(progress, c.cancelAfterMs);
        TFetchRequest request = RequestFor("http://127.0.0.1:" + std::to_string(closed) + "/fw.bin");
        request.initialDelaySeconds = c.initialDelay;
        request.retryIntervalSeconds = c.retryInterval;
        request.retryCount = 10;
        const TFetchResult result = RunFetch(clock, request, progress);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failure, TFetchFailure::cancelled) << result.error;
        EXPECT_GE(clock.TotalSleptMilliseconds(), c.cancelAfterMs);
        EXPECT_LT(clock.TotalSleptMilliseconds(), c.cancelAfterMs + 100);
    }
}

TEST(Cancel, WaitForASilentServerEndsSoonAfterTheRequest)
{
    TSilentUdpServer silent;
    TVirtualClock clock;
    TFetchProgress progress;
    TDownloadTimeouts slow = ShortTimeouts();
    slow.connectMs = 5000;
    TNetworkImageFetcher fetcher(clock, slow);
    TFetchRequest request = RequestFor("tftp://127.0.0.1:" + std::to_string(silent.port) + "/fw.bin");
    std::thread canceller([&progress] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        progress.RequestCancel();
    });
    const auto started = std::chrono::steady_clock::now();
    std::vector<uint8_t> image;
    TFetchFailure failure = TFetchFailure::none;
    std::string error;
    const bool ok = fetcher.Fetch(request, progress, image, failure, error);
    const auto took = std::chrono::steady_clock::now() - started;
    canceller.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(failure, TFetchFailure::cancelled) << error;
    EXPECT_LT(took, std::chrono::milliseconds(200 + 150));
}

} // namespace
