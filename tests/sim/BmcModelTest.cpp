// The simulated BMC's update state machine in virtual time: request
// sequences and the answers the client relies on, whole updates in the
// legacy, integrated, usb and remote forms, image checks and the reset.
#include "ModelHarness.h"
#include "support/TestFiles.h"

#include <condition_variable>
#include <mutex>

using namespace bmc;

namespace {

// The model compares the content: another number in front or 0x44 in place of 0x43 gives
// CcInvalidDataField, and a missing last byte gives CcRequestLengthInvalid.
const std::vector<uint8_t> ResetRequest{0xD9, 0x7E, 0x00, 0x06, 0x43, 0x00}; // 32473, low byte first
// The memory to reserve in KiB, high byte first: 0x0C64 is 3172 KiB, ample for the images built
// here.
const std::vector<uint8_t> PhaseOneNew{0x00, 0x00, 0x0C, 0x64};
// The second byte tells the two forms apart: 1 for an image the host delivers, 0 for one the BMC
// fetches itself. The last four bytes are the same size as in PhaseOneNew.
const std::vector<uint8_t> InitLocal{1, 1, 1, 0x00, 0x00, 0x0C, 0x64};
const std::vector<uint8_t> InitRemote{1, 0, 1, 0, 0, 0, 0};

// Builds one SetRemoteConfig request for parameter 1, the URI. Offset and length are two bytes
// each, high byte first: offset 160 is sent as 0x00 0xA0. The model joins the pieces, and the URI
// counts as complete only after a piece with the last flag.
std::vector<uint8_t> UriPiece(uint8_t taskId, bool last, uint16_t offset, const std::string& text)
{
    std::vector<uint8_t> request{1,
                                 taskId,
                                 1,
                                 0,
                                 static_cast<uint8_t>(last ? 1 : 0),
                                 static_cast<uint8_t>(offset >> 8),
                                 static_cast<uint8_t>(offset),
                                 static_cast<uint8_t>(text.size() >> 8),
                                 static_cast<uint8_t>(text.size())};
    for (const char character : text) request.push_back(static_cast<uint8_t>(character));
    return request;
}

// Hands out a fixed image, or fails, and records what it was asked.
class TFakeFetcher : public TImageFetcher {
public:
    bool Fetch(const TFetchRequest& request, TFetchProgress& progress, std::vector<uint8_t>& image,
               TFetchFailure& failure, std::string& error) override
    {
        // Recorded before the outcome is decided, so a failing fetch leaves its request and its
        // count behind as well.
        asked = request;
        ++calls;
        if (!succeed) {
            failure = TFetchFailure::fileNotFound;
            error = "no such file";
            return false;
        }
        // Total and received are set to the same size, which the transfer status shows as 100
        // percent.
        progress.SetTotalBytes(result.size());
        progress.SetReceivedBytes(result.size());
        image = result;
        return true;
    }

    std::vector<uint8_t> result;
    bool succeed = true;
    // Holds the latest request only; a further fetch overwrites it.
    TFetchRequest asked;
    int calls = 0;
};

// Blocks in the middle of the transfer until released, to watch progress.
class TGatedFetcher : public TImageFetcher {
public:
    // Runs on the model's worker thread while the test thread uses WaitHalfway and Release. The
    // order is fixed: half the bytes are reported, halfway is announced, then the fetch sleeps
    // until it is let go and delivers the rest.
    bool Fetch(const TFetchRequest&, TFetchProgress& progress, std::vector<uint8_t>& image, TFetchFailure&,
               std::string&) override
    {
        progress.SetTotalBytes(result.size());
        // Reported before halfway is set, so a test that returns from WaitHalfway is sure to find
        // the half-done count.
        progress.SetReceivedBytes(result.size() / 2);
        {
            std::unique_lock<std::mutex> lock(guard);
            halfway = true;
            changed.notify_all();
            // Waiting gives up the lock, without which Release could not set its flag. The
            // condition is tested before sleeping, so a Release that came earlier is not lost.
            changed.wait(lock, [&] { return released || progress.CancelRequested(); });
        }
        progress.SetReceivedBytes(result.size());
        image = result;
        return true;
    }

    void WaitHalfway()
    {
        std::unique_lock<std::mutex> lock(guard);
        // Works in either order: if the worker already reached the middle, the flag is set and
        // this returns at once.
        changed.wait(lock, [&] { return halfway; });
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(guard);
        released = true;
        changed.notify_all();
    }

    // Read by the worker without the lock, so a test must fill it before it starts the transfer.
    std::vector<uint8_t> result;

private:
    // Protects halfway and released, the two flags shared by the test thread and the worker.
    std::mutex guard;
    std::condition_variable changed;
    bool halfway = false;
    bool released = false;
};

// Opens a legacy update and waits until it is ready.
void OpenLegacy(TModelHarness& h)
{
    // Phase 1 serves twice: the first one opens the update, and a repeated one asks whether it is
    // ready. CcNodeBusy would mean not yet; CcUpdateInProgress means pieces are welcome.
    ASSERT_EQ(h.Code(CmdPhaseOne, PhaseOneNew), 0);
    h.clock.Advance(2000);
    ASSERT_EQ(h.Code(CmdPhaseOne, PhaseOneNew), CcUpdateInProgress);
}

// Returns the task id that later requests of the update must carry. As it returns a value it can't
// use ASSERT; without answer data it gives 0 and the failed expectations mark the test.
uint8_t OpenIntegrated(TModelHarness& h, const std::vector<uint8_t>& init)
{
    const TReply reply = h.Fw(CmdInitRemoteUpdate, init);
    EXPECT_EQ(reply.code, 0);
    EXPECT_EQ(reply.data.size(), 1u);
    // Needed for the local form, which is busy for 2000 ms. The remote form is ready at once, so
    // for it the wait does no harm.
    h.clock.Advance(2000);
    return reply.data.empty() ? 0 : reply.data[0];
}

// Polls the flashing status to 100 percent, resets and waits for the BMC.
void FinishAndReset(TModelHarness& h)
{
    // A single poll is enough in virtual time: the whole flash of 10000 ms passes in one step. The
    // poll must come before the reset, because telling 100 percent is what closes the update.
    h.clock.Advance(10000);
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {1}).data, std::vector<uint8_t>{100});
    EXPECT_EQ(h.Send(OEM, CmdGracefulReset, ResetRequest).code, 0);
    // The BMC stays silent for 30000 ms after the reset; one millisecond less and the next request
    // would get no answer.
    h.clock.Advance(30000);
}

} // namespace

TEST(BmcModelRequests, AnswersTheClientReliesOn)
{
    struct TScript {
        const char* label;
        // The number that opens a step is the time to advance before its request, so times within
        // a script add up.
        std::vector<TStep> steps;
    };
    // The readiness waits of the legacy script make 1000 + 999 = 1999 ms, still busy, and 1 more
    // reaches the 2000 ms limit. In the time-out script 0x0E10 is the default of 3600 s and 0x3C
    // sets 60 s: after 20 s, 40 s are left, and at 60.001 s the update has expired, the first
    // answer byte turns to 2 and the status finds nothing open. Task ids count up, so the second
    // open after a cancel gets 2. A refused reset leaves the BMC answering.
    const TScript scripts[] = {
        {"versions and board type",
         {{0, F, CmdGetFirmwareVersion, {0}, 0, std::vector<uint8_t>{1, 0, 0, 0}},
          {0, F, CmdGetFirmwareVersion, {1}, 0, std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}},
          {0, F, CmdGetFirmwareVersion, {2}, 0, std::vector<uint8_t>{'V', 'L', 'M', '1'}},
          {0, F, CmdGetFirmwareVersion, {3}, CcInvalidDataField},
          {0, F, CmdGetFirmwareVersion, {}, CcRequestLengthInvalid}}},
        {"unknown commands",
         {{0, F, 0x55, {}, CcInvalidCommand},
          {0, 0x06, 0x01, {}, CcInvalidCommand},
          {0, OEM, 0x01, {}, CcInvalidCommand}}},
        {"nothing open",
         {{0, F, CmdGetUpdateStatus, {1}, CcUpdateNotInitiated},
          {0, F, CmdGetUpdateStatus, {2}, CcUpdateNotInitiated},
          {0, F, CmdPhaseTwo, {0, 0, 0, 0, 1, 0xAA}, CcUpdateNotInitiated},
          {0, F, CmdPhaseThree, {}, CcUpdateNotInitiated},
          {0, F, CmdSetImageStatus, {1, 0}, CcUpdateNotInitiated},
          {0, F, CmdRetrieveImage, {1, 1}, CcUpdateNotInitiated},
          {0, F, CmdUpdateFirmware, {1, 1}, CcUpdateNotInitiated},
          {0, F, CmdSetRemoteConfig, {1, 1, 3, 0, 5}, CcUpdateNotInitiated},
          {0, F, CmdCancelUpdate, {}, 0}}},
        {"legacy open and readiness",
         {{0, F, CmdPhaseOne, PhaseOneNew, 0},
          {0, F, CmdGetUpdateStatus, {1}, 0, std::vector<uint8_t>{0}},
          {1000, F, CmdPhaseOne, PhaseOneNew, CcNodeBusy},
          {999, F, CmdPhaseOne, PhaseOneNew, CcNodeBusy},
          {1, F, CmdPhaseOne, PhaseOneNew, CcUpdateInProgress},
          {0, F, CmdPhaseOne, {2}, CcUpdateInProgress},
          {0, F, CmdInitRemoteUpdate, InitLocal, CcUpdateInProgress},
          {0, F, CmdPhaseOne, {1, 2}, CcRequestLengthInvalid},
          {0, F, CmdRetrieveImage, {1, 1}, CcUpdateNotInitiated},
          {0, F, CmdCancelUpdate, {}, 0},
          {0, F, CmdGetUpdateStatus, {1}, CcUpdateNotInitiated}}},
        {"integrated open and configuration",
         {{0, F, CmdInitRemoteUpdate, InitLocal, 0, std::vector<uint8_t>{1}},
          {0, F, CmdInitRemoteUpdate, InitLocal, CcNodeBusy},
          {2000, F, CmdInitRemoteUpdate, InitLocal, CcUpdateInProgress},
          {0, F, CmdPhaseOne, PhaseOneNew, CcUpdateInProgress},
          {0, F, CmdSetRemoteConfig, {1, 1, 2, 0, 1}, 0},
          {0, F, CmdSetRemoteConfig, {1, 9, 2, 0, 1}, CcInvalidTaskId},
          {0, F, CmdSetRemoteConfig, {2, 1, 2, 0, 1}, CcVersionNotSupported},
          {0, F, CmdSetRemoteConfig, {1, 1, 7, 0, 1}, CcParameterNotSupported},
          {0, F, CmdSetRemoteConfig, {1, 1, 2, 0, 2}, CcParameterOutOfRange},
          {0, F, CmdSetRemoteConfig, {1, 1, 3, 0, 5, 6}, CcRequestLengthInvalid},
          {0, F, CmdRetrieveImage, {1, 1}, 0},
          {0, F, CmdPhaseTwo, {}, CcNotInThisState},
          {0, F, CmdPhaseThree, {}, CcNotInThisState},
          {0, F, CmdUpdateFirmware, {1, 1}, CcNotInThisState}}},
        {"init request forms",
         {{0, F, CmdInitRemoteUpdate, {1, 1, 0, 3}, 0, std::vector<uint8_t>{1}},
          {0, F, CmdCancelUpdate, {}, 0},
          {0, F, CmdInitRemoteUpdate, {1, 1, 1, 3}, CcRequestLengthInvalid},
          {0, F, CmdInitRemoteUpdate, {2, 1, 1, 0, 0, 0, 1}, CcVersionNotSupported},
          {0, F, CmdInitRemoteUpdate, {1, 2, 1, 0, 0, 0, 1}, CcInvalidDataField},
          {0, F, CmdInitRemoteUpdate, InitRemote, 0, std::vector<uint8_t>{2}},
          {0, F, CmdInitRemoteUpdate, InitRemote, CcUpdateInProgress}}},
        {"time-out value",
         {{0, F, CmdGetUpdateTimeout, {0, 0}, 0, std::vector<uint8_t>{0, 0x0E, 0x10}},
          {0, F, CmdSetUpdateTimeout, {0, 0x00, 0x3C}, 0},
          {0, F, CmdGetUpdateTimeout, {0, 0}, 0, std::vector<uint8_t>{0, 0x00, 0x3C}},
          {0, F, CmdSetUpdateTimeout, {0, 0, 0}, CcParameterOutOfRange},
          {0, F, CmdGetUpdateTimeout, {0, 2}, CcInvalidDataField},
          {0, F, CmdPhaseOne, PhaseOneNew, 0},
          {20000, F, CmdGetUpdateTimeout, {0, 1}, 0, std::vector<uint8_t>{1, 0x00, 40}},
          {40001, F, CmdGetUpdateTimeout, {0, 1}, 0, std::vector<uint8_t>{2, 0x00, 0x3C}},
          {0, F, CmdGetUpdateStatus, {1}, CcUpdateNotInitiated}}},
        {"graceful reset request",
         {{0, OEM, CmdGracefulReset, {0x01, 0x02, 0x03, 0x06, 0x43, 0x00}, CcInvalidDataField},
          {0, OEM, CmdGracefulReset, {0xD9, 0x7E, 0x00, 0x06, 0x44, 0x00}, CcInvalidDataField},
          {0, OEM, CmdGracefulReset, {0xD9, 0x7E, 0x00, 0x06, 0x43}, CcRequestLengthInvalid},
          {0, OEM, CmdGracefulReset, ResetRequest, 0},
          {0, F, CmdGetFirmwareVersion, {0}, NoAnswer},
          {29999, F, CmdGetFirmwareVersion, {0}, NoAnswer},
          {1, F, CmdGetFirmwareVersion, {0}, 0}}},
    };
    for (const auto& script : scripts) {
        // Each script starts with a fresh model, so clock, task ids and the time-out value begin
        // at their defaults.
        TModelHarness harness;
        RunSteps(harness, script.steps, script.label);
    }
}

TEST(BmcModelUpdate, LegacyKcsUpdateFlashesAndResetBringsTheImageVersion)
{
    TModelHarness h;
    // A third number above 255 checks that the version is carried in two bytes.
    const auto image = MakeImage("2.1.300", {"--partition", "size=3000"});
    OpenLegacy(h);
    ASSERT_EQ(h.SendPhaseTwoPieces(image, 175), 0);
    EXPECT_EQ(h.model.ReceivedImage(), image);
    // The private storage is cleared on this request, before flashing starts, as the next check
    // shows.
    EXPECT_EQ(h.Code(CmdSetImageStatus, {1, 0}), 0);
    EXPECT_TRUE(h.model.PrivateStorageCleared());
    ASSERT_EQ(h.Code(CmdPhaseThree), 0);

    struct TPoint {
        uint32_t advanceMs;
        uint8_t percent;
    };
    // The advances add up to 0, 2500, 5000, 9999 and 10000 ms of a 10000 ms flash. The percentage
    // is rounded down, so 9999 ms gives 99 and 100 appears only when the flash is really done.
    const TPoint progress[] = {{0, 0}, {2500, 25}, {2500, 50}, {4999, 99}, {1, 100}};
    for (const auto& point : progress) {
        h.clock.Advance(point.advanceMs);
        EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {1}).data, std::vector<uint8_t>{point.percent});
    }
    // Having told 100 percent the BMC is idle again; the reset starts the image.
    EXPECT_EQ(h.Code(CmdGetUpdateStatus, {1}), CcUpdateNotInitiated);
    EXPECT_EQ(h.Version(), (std::vector<uint8_t>{1, 0, 0, 0})); // still the old one until the reset
    ASSERT_EQ(h.Send(OEM, CmdGracefulReset, ResetRequest).code, 0);
    // The reset itself is still answered; the BMC goes silent right after it.
    EXPECT_FALSE(h.model.Reachable());
    h.clock.Advance(30000);
    // 300 is 1 * 256 + 44, hence the last two bytes 1 and 44.
    EXPECT_EQ(h.Version(), (std::vector<uint8_t>{2, 1, 1, 44}));
    EXPECT_EQ(h.Code(CmdGetUpdateStatus, {1}), CcUpdateNotInitiated);
}

TEST(BmcModelUpdate, IntegratedKcsUpdateWithRetrieveData)
{
    TModelHarness h;
    const auto image = MakeImage("3.0.7", {"--boot-version", "2.0.1/2.0.2", "--partition", "size=100", "--partition",
                                           "size=200", "--partition", "size=300"});
    const uint8_t task = OpenIntegrated(h, InitLocal);
    // Parameter 2 chooses where the image comes from: 1 for data sent in RetrieveImage requests, 0
    // for the scratchpad disk.
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, {1, task, 2, 0, 1}), 0);
    ASSERT_EQ(h.SendRetrievePieces(image, 173, task), 0);
    // Accepted only once the image has fully arrived; before that the answer is CcNotInThisState.
    ASSERT_EQ(h.Code(CmdUpdateFirmware, {1, task}), 0);
    FinishAndReset(h);
    EXPECT_EQ(h.Version(), (std::vector<uint8_t>{3, 0, 0, 7}));
    // Two boot versions of four bytes each. Their third number stands in the third byte, unlike
    // the firmware version above, where the 7 is in the fourth.
    EXPECT_EQ(h.Fw(CmdGetFirmwareVersion, {1}).data, (std::vector<uint8_t>{2, 0, 1, 0, 2, 0, 2, 0}));
}

TEST(BmcModelUpdate, UsbUpdateFlashesTheScratchpadImage)
{
    TTemporaryFolder disk;
    const auto image = MakeImage("4.4.4");
    // The model finds the image under this name in the folder set as scratchpadFolder.
    WriteBinaryFile(disk.File("zarn_fw.bin"), image);
    struct TCase {
        const char* label;
        bool inProcess;
        bool integrated;
    };
    const TCase cases[] = {
        {"folder, phases", false, false}, {"in-process, phases", true, false}, {"folder, integrated", false, true}};
    for (const auto& item : cases) {
        TBmcSettings settings = TModelHarness::QuickSettings();
        settings.scratchpadFolder = disk.Path();
        TModelHarness h(settings);
        // The in-process case hands the same image over directly, without relying on the file.
        if (item.inProcess) h.model.SetScratchpadImage(image);
        if (item.integrated) {
            const uint8_t task = OpenIntegrated(h, InitLocal);
            EXPECT_EQ(h.Code(CmdSetRemoteConfig, {1, task, 2, 0, 0}), 0) << item.label;
            EXPECT_EQ(h.Code(CmdRetrieveImage, {1, task}), 0) << item.label;
            EXPECT_EQ(h.Code(CmdUpdateFirmware, {1, task}), 0) << item.label;
        } else {
            // The one-byte form of Phase 1 carries no size, as no pieces will follow.
            EXPECT_EQ(h.Code(CmdPhaseOne, {1}), 0) << item.label;
            // Sent too early on purpose: an empty Phase 2, which takes the image from the disk,
            // must wait for readiness just like a piece.
            EXPECT_EQ(h.Code(CmdPhaseTwo), CcNodeBusy) << item.label;
            h.clock.Advance(2000);
            EXPECT_EQ(h.Code(CmdPhaseTwo), 0) << item.label;
            EXPECT_EQ(h.Code(CmdPhaseThree), 0) << item.label;
        }
        FinishAndReset(h);
        EXPECT_EQ(h.Version(), (std::vector<uint8_t>{4, 4, 0, 4})) << item.label;
    }
}

TEST(BmcModelUpdate, UsbUpdateWithoutDiskImageCannotStartFlashing)
{
    TModelHarness h;
    OpenLegacy(h);
    // Phase 2 without data is accepted even though there is nothing on the disk; the lack of an
    // image comes out only when Phase 3 is refused.
    ASSERT_EQ(h.Code(CmdPhaseTwo), 0);
    EXPECT_EQ(h.Code(CmdPhaseThree), CcNotInThisState);
}

TEST(BmcModelUpdate, RemoteUpdateFetchesReassembledUriAndFlashes)
{
    // Declared before the harness, so it is destroyed after the model that holds its address.
    TFakeFetcher fetcher;
    fetcher.result = MakeImage("5.6.7");
    TModelHarness h(TModelHarness::QuickSettings(), &fetcher);
    const uint8_t task = OpenIntegrated(h, InitRemote);
    // 22 + 170 + 10 = 202 characters, too long for the 160 of the first piece, so the remaining 42
    // go in a second one at offset 160.
    const std::string uri = "http://127.0.0.1:8080/" + std::string(170, 'p') + "/image.bin";
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, UriPiece(task, false, 0, uri.substr(0, 160))), 0);
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, UriPiece(task, true, 160, uri.substr(160))), 0);
    // Pairs of parameter and value: 3 is the retry count, 4 the interval in seconds, 5 the initial
    // delay in seconds and 6 continuous transfer, as the checks on the recorded request show.
    const uint8_t parameters[][2] = {{3, 5}, {4, 10}, {5, 3}, {6, 1}};
    for (const auto& p : parameters) ASSERT_EQ(h.Code(CmdSetRemoteConfig, {1, task, p[0], 0, p[1]}), 0);
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {2}).data, std::vector<uint8_t>{0});
    ASSERT_EQ(h.Code(CmdRetrieveImage, {1, task}), 0);
    // The quick settings fetch synchronously, so the transfer is over when RetrieveImage answers,
    // and no clock advance is needed for the delay of 3 s.
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {2}).data, std::vector<uint8_t>{100});
    EXPECT_EQ(fetcher.calls, 1);
    EXPECT_EQ(fetcher.asked.uri, uri);
    EXPECT_EQ(fetcher.asked.retryCount, 5);
    EXPECT_EQ(fetcher.asked.retryIntervalSeconds, 10);
    EXPECT_EQ(fetcher.asked.initialDelaySeconds, 3);
    EXPECT_TRUE(fetcher.asked.continuousTransfer);
    ASSERT_EQ(h.Code(CmdUpdateFirmware, {1, task}), 0);
    FinishAndReset(h);
    EXPECT_EQ(h.Version(), (std::vector<uint8_t>{5, 6, 0, 7}));
}

TEST(BmcModelUpdate, RemoteTransferProgressFromTheWorkerThread)
{
    TGatedFetcher fetcher;
    fetcher.result = MakeImage("5.0.1");
    TBmcSettings settings = TModelHarness::QuickSettings();
    // Moves the fetch to a worker thread, so that the model can answer requests while the transfer
    // hangs halfway.
    settings.synchronousFetch = false;
    TModelHarness h(settings, &fetcher);
    const uint8_t task = OpenIntegrated(h, InitRemote);
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, UriPiece(task, true, 0, "tftp://127.0.0.1/fw.bin")), 0);
    ASSERT_EQ(h.Code(CmdRetrieveImage, {1, task}), 0);
    // Without this wait the status could be read before the worker reported its first half.
    fetcher.WaitHalfway();
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {2}).data, std::vector<uint8_t>{50});
    EXPECT_EQ(h.Code(CmdRetrieveImage, {1, task}), CcRetrieveInProgress);
    EXPECT_EQ(h.Code(CmdUpdateFirmware, {1, task}), CcRetrieveInProgress);
    fetcher.Release();
    // Release only lets the worker go on. Waiting for its end makes the 100 percent certain rather
    // than a matter of thread timing.
    h.model.WaitForFetch();
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {2}).data, std::vector<uint8_t>{100});
    EXPECT_EQ(h.Code(CmdUpdateFirmware, {1, task}), 0);
}

TEST(BmcModelUpdate, RemoteFetchFailuresShowInTheTransferStatus)
{
    struct TCase {
        const char* label;
        bool withFetcher;
        bool succeed;
        std::string uri;
        // A bad URI is refused at once with CcInvalidUri, whereas a transfer that fails is
        // accepted with 0 and reports its failure in the status.
        uint8_t retrieveCode;
    };
    const TCase cases[] = {
        {"no fetcher", false, true, "ftp://127.0.0.1/fw.bin", 0},
        {"server says no", true, false, "ftp://127.0.0.1/fw.bin", 0},
        {"scheme not supported", true, true, "smb://127.0.0.1/fw.bin", CcInvalidUri},
        {"scheme only", true, true, "http://", CcInvalidUri},
    };
    for (const auto& item : cases) {
        TFakeFetcher fetcher;
        fetcher.succeed = item.succeed;
        fetcher.result = MakeImage("9.9.9");
        TModelHarness h(TModelHarness::QuickSettings(), item.withFetcher ? &fetcher : nullptr);
        const uint8_t task = OpenIntegrated(h, InitRemote);
        // The URI is stored unchecked at this point, so even the unsupported scheme gets a 0 here;
        // RetrieveImage judges it.
        ASSERT_EQ(h.Code(CmdSetRemoteConfig, UriPiece(task, true, 0, item.uri)), 0) << item.label;
        ASSERT_EQ(h.Code(CmdRetrieveImage, {1, task}), item.retrieveCode) << item.label;
        // No transfer was started for a refused URI, so there is no transfer result to look at.
        if (item.retrieveCode != 0) continue;
        EXPECT_EQ(h.Code(CmdGetUpdateStatus, {2}), CcImageTransferFailed) << item.label;
        EXPECT_EQ(h.Code(CmdUpdateFirmware, {1, task}), CcNotInThisState) << item.label;
    }
}

TEST(BmcModelUpdate, UnreachableServerFailsAfterTheConnectionTries)
{
    TModelHarness h; // no fetcher at all
    const uint8_t task = OpenIntegrated(h, InitRemote);
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, UriPiece(task, true, 0, "tftp://127.0.0.1/a")), 0);
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, {1, task, 3, 0, 2}), 0);  // 2 retries
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, {1, task, 4, 0, 10}), 0); // 10 s apart
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, {1, task, 5, 0, 3}), 0);  // after 3 s
    ASSERT_EQ(h.Code(CmdRetrieveImage, {1, task}), 0);
    // The tries come at 3, 13 and 23 s: the delay of 3 s plus 2 retries 10 s apart. At 22.999 s
    // the transfer still counts as running with 0 percent, and the last try at 23 s turns it into
    // a failure.
    h.clock.Advance(22999);
    EXPECT_EQ(h.Fw(CmdGetUpdateStatus, {2}).data, std::vector<uint8_t>{0});
    h.clock.Advance(1);
    EXPECT_EQ(h.Code(CmdGetUpdateStatus, {2}), CcImageTransferFailed);
}

TEST(BmcModelUpdate, RetrieveWithoutCompleteUriIsRefused)
{
    TModelHarness h;
    const uint8_t task = OpenIntegrated(h, InitRemote);
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, UriPiece(task, false, 0, "http://127.0.0.1/")), 0);
    EXPECT_EQ(h.Code(CmdRetrieveImage, {1, task}), CcInvalidUri);
    // The first piece has 17 characters, so the next starts at offset 17. The refused retrieve did
    // not discard what had been stored.
    ASSERT_EQ(h.Code(CmdSetRemoteConfig, UriPiece(task, true, 17, "x.bin")), 0);
    EXPECT_EQ(h.model.RemoteUri(), "http://127.0.0.1/x.bin");
}

// A damaged image is accepted as a command but never looks like success:
// the status reports the bad image and the reset keeps the old firmware.
TEST(BmcModelUpdate, DamagedImageFailsInTheStatusAndKeepsTheOldVersion)
{
    // Pairs of an image option and its value; a blank second entry means the option stands alone.
    const char* damages[][2] = {{"--bad-header-crc", ""},
                                {"--bad-partition-crc", "1"},
                                {"--truncate", "3000"},
                                {"--header-version", "3"},
                                {"--board", "ZZ"}};
    for (const auto& damage : damages) {
        // The partition of 4000 bytes makes the image longer than the 3000 given to "--truncate".
        std::vector<std::string> options{"--partition", "size=4000", damage[0]};
        if (*damage[1] != '\0') options.push_back(damage[1]);
        const auto image = MakeImage("7.7.7", options);
        TModelHarness h;
        OpenLegacy(h);
        ASSERT_EQ(h.SendPhaseTwoPieces(image, 175), 0) << damage[0];
        ASSERT_EQ(h.Code(CmdPhaseThree), 0) << damage[0];
        // Twice the normal flash time, so the failure can't be mistaken for a flash still under
        // way.
        h.clock.Advance(20000);
        EXPECT_EQ(h.Code(CmdGetUpdateStatus, {1}), CcImageSignatureInvalid) << damage[0];
        EXPECT_FALSE(h.model.LastImageProblem().empty()) << damage[0];
        ASSERT_EQ(h.Send(OEM, CmdGracefulReset, ResetRequest).code, 0);
        h.clock.Advance(30000);
        EXPECT_EQ(h.Version(), (std::vector<uint8_t>{1, 0, 0, 0})) << damage[0];
    }
}

TEST(BmcModelUpdate, PieceRules)
{
    const auto image = MakeImage("2.0.0", {"--partition", "size=1000"});
    TModelHarness h;
    OpenLegacy(h);
    // Sends image bytes under a piece number of the caller's choice, to break the order that
    // SendPhaseTwoPieces would keep. The length travels in one byte, so it must stay below 256.
    auto piece = [&](uint32_t number, size_t begin, size_t length) {
        std::vector<uint8_t> request = BigEndian32Bytes(number);
        request.push_back(static_cast<uint8_t>(length));
        request.insert(request.end(), image.begin() + static_cast<long>(begin),
                       image.begin() + static_cast<long>(begin + length));
        return h.Code(CmdPhaseTwo, request);
    };
    EXPECT_EQ(piece(0, 0, 100), 0);
    EXPECT_EQ(piece(2, 200, 100), CcInvalidDataField); // piece 1 skipped
    // The length byte promises 5 bytes but only 2 follow.
    EXPECT_EQ(h.Code(CmdPhaseTwo, {0, 0, 0, 1, 5, 1, 2}), CcRequestLengthInvalid);
    EXPECT_EQ(h.Code(CmdPhaseThree), CcNotInThisState); // the image is not complete
    // A new pass starts again at piece 0 and completes.
    ASSERT_EQ(h.SendPhaseTwoPieces(image, 150), 0);
    // Equality also shows that the 100 bytes of the broken first pass were dropped and not left in
    // front.
    EXPECT_EQ(h.model.ReceivedImage(), image);
    EXPECT_EQ(h.Code(CmdPhaseThree), 0);
}

TEST(BmcModelUpdate, ImageLargerThanTheReservedMemoryIsRefused)
{
    TModelHarness h;
    ASSERT_EQ(h.Code(CmdPhaseOne, {0, 0, 0, 2}), 0); // 2 KiB
    h.clock.Advance(2000);
    // 2 KiB are 2048 bytes. Pieces of 175 bytes pass that with the twelfth, at 2100 bytes, and the
    // partition alone has 4000. The helper hands back the refusing code.
    EXPECT_EQ(h.SendPhaseTwoPieces(MakeImage("2.0.0", {"--partition", "size=4000"}), 175), CcInsufficientMemory);
}

TEST(BmcModelUpdate, CancelAndEarlyResetKeepTheOldFirmware)
{
    const auto image = MakeImage("6.0.0");
    {
        TModelHarness h;
        OpenLegacy(h);
        ASSERT_EQ(h.SendPhaseTwoPieces(image, 175), 0);
        ASSERT_EQ(h.Code(CmdPhaseThree), 0);
        // Cancelled at the very start of flashing: the update is gone from the model, and a new
        // Phase 1 is accepted at once.
        EXPECT_EQ(h.Code(CmdCancelUpdate), 0);
        EXPECT_FALSE(h.model.UpdateOpen());
        EXPECT_EQ(h.Code(CmdGetUpdateStatus, {1}), CcUpdateNotInitiated);
        EXPECT_EQ(h.Code(CmdPhaseOne, PhaseOneNew), 0); // a new update can open
    }
    {
        TModelHarness h;
        OpenLegacy(h);
        ASSERT_EQ(h.SendPhaseTwoPieces(image, 175), 0);
        ASSERT_EQ(h.Code(CmdPhaseThree), 0);
        h.clock.Advance(5000); // half flashed
        ASSERT_EQ(h.Send(OEM, CmdGracefulReset, ResetRequest).code, 0);
        h.clock.Advance(30000);
        // An image flashed halfway is never started; the reset falls back to the version before
        // the update.
        EXPECT_EQ(h.Version(), (std::vector<uint8_t>{1, 0, 0, 0}));
    }
}

// Without a reset the BMC keeps running the old firmware; a later update may
// open and be cancelled, and the next reset still starts the flashed image.
TEST(BmcModelUpdate, FinishedFlashWaitsForTheNextReset)
{
    TModelHarness h;
    OpenLegacy(h);
    ASSERT_EQ(h.SendPhaseTwoPieces(MakeImage("2.2.2"), 175), 0);
    ASSERT_EQ(h.Code(CmdPhaseThree), 0);
    h.clock.Advance(10000);
    ASSERT_EQ(h.Fw(CmdGetUpdateStatus, {1}).data, std::vector<uint8_t>{100});
    EXPECT_EQ(h.Version(), (std::vector<uint8_t>{1, 0, 0, 0}));
    // Accepted with 0 because telling 100 percent closed the finished update; otherwise this would
    // answer that one is open.
    EXPECT_EQ(h.Code(CmdPhaseOne, PhaseOneNew), 0);
    // Cancels only the newly opened update. The image flashed before stays pending, as the version
    // after the reset proves.
    EXPECT_EQ(h.Code(CmdCancelUpdate), 0);
    h.clock.Advance(120000);
    ASSERT_EQ(h.Send(OEM, CmdGracefulReset, ResetRequest).code, 0);
    h.clock.Advance(30000);
    EXPECT_EQ(h.Version(), (std::vector<uint8_t>{2, 2, 0, 2}));
}

TEST(BmcModelTrace, OneLinePerRequestInHex)
{
    TModelHarness h;
    // One dropped status request, to get a line for a request without an answer.
    h.model.Faults().AddDrop(F, CmdGetUpdateStatus, 1);
    h.clock.Advance(1234);
    h.Fw(CmdGetFirmwareVersion, {0});
    h.Fw(CmdPhaseOne, PhaseOneNew);
    h.Fw(CmdGetUpdateStatus, {1});
    h.Fw(CmdPhaseThree);
    const auto lines = h.model.Trace().Lines();
    ASSERT_EQ(lines.size(), 4u);
    // Time in seconds since the start, network function, command, request data, then the code and
    // the answer data. The network function is shifted left by two bits as on the wire, so 0x08
    // prints as 20. A single dash stands for no data, a double dash for no answer.
    EXPECT_EQ(lines[0], "+1.234 20 13 00 -> 00 01000000");
    EXPECT_EQ(lines[1], "+1.234 20 10 00000C64 -> 00 -");
    EXPECT_EQ(lines[2], "+1.234 20 12 01 -> --");
    EXPECT_EQ(lines[3], "+1.234 20 21 - -> D5 -");

    TTemporaryFolder folder;
    ASSERT_TRUE(h.model.Trace().OpenFile(folder.File("trace.txt")));
    h.Send(OEM, CmdGracefulReset, ResetRequest);
    // Only the reset is in the file, not the four lines before OpenFile. It is read while the
    // trace is still open, so each line must reach the file without waiting for a close.
    EXPECT_EQ(ReadTextFile(folder.File("trace.txt")), "+1.234 B8 CC D97E00064300 -> 00 -\n");
}
