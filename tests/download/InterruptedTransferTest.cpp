// Transfers that break half-way: with continuous transfer the next try asks
// only for the missing bytes (http Range), without it the next try starts
// over, and with no tries left the break is reported.
#include <gtest/gtest.h>

#include "ServerFixtures.h"
#include "TCuttingProxy.h"
#include "TNetworkImageFetcher.h"
#include "common/Clock.h"
#include "support/TestFiles.h"

namespace {

const size_t ImageSize = 200003;
const uint64_t CutAfter = 70000; // bytes to the client, header included

std::vector<unsigned char> MakeImage()
{
    std::vector<unsigned char> bytes(ImageSize);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    }
    return bytes;
}

// One fetch with short real timeouts and a retry interval of one second.
bool FetchWithRetries(TClock& clock, TFetchProgress& progress, const std::string& uri, bool continuous, uint8_t retries,
                      std::vector<uint8_t>& received, TFetchFailure& failure, std::string& error)
{
    TDownloadTimeouts timeouts;
    timeouts.connectMs = 1000;
    timeouts.replyMs = 2000;
    TNetworkImageFetcher fetcher(clock, timeouts);
    TFetchRequest request;
    request.uri = uri;
    request.continuousTransfer = continuous;
    request.retryCount = retries;
    request.retryIntervalSeconds = 1;
    return fetcher.Fetch(request, progress, received, failure, error);
}

class InterruptedHttp : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string reason;
        if (!TestServerAvailable(TTestServerKind::http, reason)) {
            GTEST_SKIP() << reason;
        }
        WriteBinaryFile(folder.File("fw.bin"), image);
        TTestServerSettings settings;
        settings.kind = TTestServerKind::http;
        settings.folder = folder.Path();
        ASSERT_TRUE(server.Start(settings, reason)) << reason;
    }

    bool Fetch(TCuttingProxy& proxy, bool continuous, uint8_t retries, std::vector<uint8_t>& received,
               TFetchFailure& failure, std::string& error)
    {
        const std::string uri = "http://127.0.0.1:" + std::to_string(proxy.Port()) + "/fw.bin";
        return FetchWithRetries(clock, progress, uri, continuous, retries, received, failure, error);
    }

    const std::vector<unsigned char> image = MakeImage();
    TTemporaryFolder folder;
    TTestServer server;
    TVirtualClock clock;
    TFetchProgress progress;
};

TEST_F(InterruptedHttp, ContinuousTransferAsksOnlyForTheRest)
{
    TCuttingProxy proxy(server.Port(), 1, CutAfter);
    std::vector<uint8_t> received;
    TFetchFailure failure = TFetchFailure::none;
    std::string error;
    ASSERT_TRUE(Fetch(proxy, true, 1, received, failure, error)) << error;
    EXPECT_TRUE(received == image) << received.size();
    const std::vector<std::string> requests = proxy.Requests();
    const std::vector<uint64_t> carried = proxy.BytesToClient();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Range:"), std::string::npos);
    const size_t range = requests[1].find("Range: bytes=");
    ASSERT_NE(range, std::string::npos) << requests[1];
    const uint64_t offset = std::stoull(requests[1].substr(range + 13));
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, CutAfter);
    EXPECT_LT(carried[1], ImageSize - offset + 1000) << "the second try sent the whole file again";
    EXPECT_EQ(progress.ReceivedBytes(), ImageSize);
    EXPECT_EQ(progress.TotalBytes(), ImageSize);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 1000u);
}

TEST_F(InterruptedHttp, WithoutContinuousTransferTheNextTryStartsOver)
{
    TCuttingProxy proxy(server.Port(), 2, CutAfter);
    std::vector<uint8_t> received;
    TFetchFailure failure = TFetchFailure::none;
    std::string error;
    ASSERT_TRUE(Fetch(proxy, false, 2, received, failure, error)) << error;
    EXPECT_TRUE(received == image) << received.size();
    const std::vector<std::string> requests = proxy.Requests();
    const std::vector<uint64_t> carried = proxy.BytesToClient();
    ASSERT_EQ(requests.size(), 3u);
    for (const std::string& request : requests) {
        EXPECT_EQ(request.find("Range:"), std::string::npos) << request;
    }
    EXPECT_GT(carried[2], ImageSize);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 2000u);
}

TEST_F(InterruptedHttp, BreakOnTheLastTryIsATransferFailure)
{
    struct TCase {
        bool continuous;
        uint8_t retries;
    };
    const TCase cases[] = {{false, 0}, {true, 0}, {true, 2}, {false, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.continuous) + "/" + std::to_string(c.retries));
        TCuttingProxy proxy(server.Port(), c.retries + 1, CutAfter / 4);
        std::vector<uint8_t> received;
        TFetchFailure failure = TFetchFailure::none;
        std::string error;
        EXPECT_FALSE(Fetch(proxy, c.continuous, c.retries, received, failure, error));
        EXPECT_EQ(failure, TFetchFailure::transferFailed) << error;
        EXPECT_NE(error.find("bytes before the end"), std::string::npos) << error;
        EXPECT_EQ(proxy.Requests().size(), c.retries + 1u);
    }
}

// The ftp server breaks its first retrievals off itself; each RETR it
// serves is logged with the restart offset it was given.
class InterruptedFtp : public ::testing::Test {
protected:
    void StartServer(uint32_t cuts)
    {
        std::string reason;
        WriteBinaryFile(folder.File("fw.bin"), image);
        TTestServerSettings settings;
        settings.kind = TTestServerKind::ftp;
        settings.folder = folder.Path();
        settings.ftpCutRetrievals = cuts;
        settings.ftpCutAfterBytes = 50000;
        ASSERT_TRUE(server.Start(settings, reason)) << reason;
    }

    bool Fetch(bool continuous, uint8_t retries, std::vector<uint8_t>& received, TFetchFailure& failure,
               std::string& error)
    {
        return FetchWithRetries(clock, progress, server.Uri("fw.bin"), continuous, retries, received, failure, error);
    }

    const std::vector<unsigned char> image = MakeImage();
    TTemporaryFolder folder;
    TTestServer server;
    TVirtualClock clock;
    TFetchProgress progress;
};

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(InterruptedFtp, RestartOffsetFollowsContinuousTransfer)
{
    struct TCase {
        bool continuous;
        const char* secondRetrieval;
    };
    const TCase cases[] = {{true, "RETR offset=50000\n"}, {false, "RETR offset=0\n"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.continuous);
        std::string reason;
        if (!TestServerAvailable(TTestServerKind::ftp, reason)) {
            GTEST_SKIP() << reason;
        }
        StartServer(1);
        std::vector<uint8_t> received;
        TFetchFailure failure = TFetchFailure::none;
        std::string error;
        ASSERT_TRUE(Fetch(c.continuous, 1, received, failure, error)) << error;
        EXPECT_TRUE(received == image) << received.size();
        const std::string output = server.Output();
        EXPECT_EQ(CountOf(output, "RETR offset="), 2u) << output;
        EXPECT_EQ(output.find("RETR offset=0\n"), output.find("RETR offset=")) << output;
        EXPECT_NE(output.find(c.secondRetrieval, output.find("RETR offset=") + 1), std::string::npos) << output;
        EXPECT_EQ(progress.ReceivedBytes(), ImageSize);
    }
}

TEST_F(InterruptedFtp, ShortTransferWithoutTriesLeftFails)
{
    std::string reason;
    if (!TestServerAvailable(TTestServerKind::ftp, reason)) {
        GTEST_SKIP() << reason;
    }
    StartServer(3);
    std::vector<uint8_t> received;
    TFetchFailure failure = TFetchFailure::none;
    std::string error;
    EXPECT_FALSE(Fetch(true, 2, received, failure, error));
    EXPECT_EQ(failure, TFetchFailure::transferFailed) << error;
    EXPECT_NE(error.find("of " + std::to_string(ImageSize) + " bytes (3 attempts)"), std::string::npos) << error;
    EXPECT_EQ(CountOf(server.Output(), "RETR offset="), 3u);
    EXPECT_EQ(clock.TotalSleptMilliseconds(), 2000u);
}

} // namespace
