// Whole usb-mode updates in virtual time against the simulated BMC, which
// presents its scratchpad disk under a test folder that the Linux provider
// reads: every way an attempt ends, the searches and their waits, the copy
// attempts, the interface value on the wire and the second reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "update/TUsbDelivery.h"
#include "platform/Interrupts.h"
#include "scratchpad/ScratchpadFixture.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"
#include "update/TTargetDevices.h"

namespace {

// The harness's virtual clock, letting the BMC change by itself after every
// sleep (a late disk shows up while the program waits between searches).
class TTickingClock : public TClock {
public:
    // Takes the place of the harness's clock but passes every reading on to it, so elapsed time
    // still agrees with the harness. It holds references only, so the clock and the model have to
    // outlive it.
    TTickingClock(TVirtualClock& clock, TBmcModel& bmc) : inner(clock), model(bmc) { SetPlatformClock(this); }
    ~TTickingClock() override { SetPlatformClock(&inner); }
    int64_t NowSeconds() override { return inner.NowSeconds(); }
    uint64_t NowMilliseconds() override { return inner.NowMilliseconds(); }
    void SleepMilliseconds(uint32_t milliseconds) override
    {
        // Time moves first and the model looks at it afterwards. The other way round, a disk due
        // at the end of this sleep would show up one sleep late.
        inner.SleepMilliseconds(milliseconds);
        model.Tick();
    }

private:
    TVirtualClock& inner;
    TBmcModel& model;
};

// One usb update against a model with a presented disk.
class TUsbRun {
public:
    // Prepares everything up to the call of UpdateFromUsb: the model, its faults, the ticking
    // clock, the watched disk provider, the image file and the device search. A test may still
    // change timings, mode or command set before it starts the update.
    explicit TUsbRun(const std::function<void(TBmcFaults&)>& faults = nullptr)
    {
        TBmcSettings settings;
        // The BMC starts with 1.0 and the image carries 2.3, so the running version shows whether
        // flashing took place.
        settings.firmware = {1, 0, 0};
        settings.sysroot = root;
        model = &harness.ConnectModel(settings);
        // The faults are in place before the first command is sent, so they hold for the whole
        // run.
        if (faults) faults(model->Faults());
        ticking = std::make_unique<TTickingClock>(harness.Clock(), *model);
        auto provider = std::make_unique<TWatchedInstrumentation>(std::make_unique<TSysfsInstrumentation>(root, seam));
        // The plain pointer is taken before ownership moves to the scratchpad disk; the tests read
        // the counters and inject failures through it.
        watched = provider.get();
        gScratchpadDisk->UseInstrumentation(std::move(provider));
        gMessenger->SetMode(modeDebug);
        const std::string path = harness.Folder().File("image.bin");
        image.major = 2;
        image.minor = 3;
        WriteTestImage(path, image);
        gFirmwareImage->AddFileName(path.c_str());
        // EXPECT is used because a constructor cannot contain the ASSERT macros, which return from
        // the function.
        EXPECT_EQ(gTargetDevices->SearchDevices(), 0u);
    }
    // Puts the virtual clock back while the harness and the model behind the ticking clock are
    // still alive.
    ~TUsbRun() { ticking.reset(); }

    // Asks the model and not the program's output, so a success message without a flashed image is
    // noticed. The revision is not compared.
    bool Flashed() const
    {
        const TFirmwareVersion running = model->RunningVersion();
        return running.major == 2 && running.minor == 3;
    }

    // Stays the first member: root is made from its folder, and as the first it is also destroyed
    // last.
    TUpdateHarness harness;
    std::string root = harness.Folder().File("root");
    TNoMountSeam seam;
    TBmcModel* model = nullptr;
    std::unique_ptr<TTickingClock> ticking;
    TWatchedInstrumentation* watched = nullptr;
    TTestImage image;
};

const char* const Success = "\n   Firmware update successful \n";
const char* const Found = "\r   Detecting USB Device ... OK \n";
// The third line of a failed search goes to the error stream.
const char* const NotFound[] = {"\r   Detecting USB Device timeout\n", "   Detecting USB Device timeout\n"};
const char* const NotFoundError = "   USB Device is not found\n";
const char* const Search = "\n   Detecting USB Device\n";
const char* const SearchWait = "\n   Wait 2500 ms before detecting USB device again\n";

struct TUsbCase {
    const char* name;
    // 0 selects the phase commands and 1 the integrated ones, which decides the command order
    // expected below.
    uint8_t commandVersion;
    // Counts the searches after the first one, so 4 allows five searches in an attempt.
    uint16_t searchRetry;
    uint16_t updateRetry;
    std::function<void(TBmcFaults&)> faults;
    uint16_t rebootAgain;
    TResult expected;
    // The number over all attempts of the run, not for one attempt.
    size_t searches;
    size_t copies;
    size_t resets;
    std::vector<std::string> lines;
};

// Gives rows without a fault something to call.
void NoFault(TBmcFaults&) {}
void NoDisk(TBmcFaults& f)
{
    f.disk.never = true;
}
void LateDisk(TBmcFaults& f)
{
    // With 2500 ms between searches, those at about 0 and 2500 ms miss the disk and the one at
    // about 5000 ms finds it, hence three searches in its row.
    f.disk.lateMs = 3000;
}

void OtherLabel(TBmcFaults& f)
{
    f.disk.label = "scrtch2";
}
void CapitalLabel(TBmcFaults& f)
{
    // Differs from the usual label only in case and is expected to be accepted, while "scrtch2" is
    // not.
    f.disk.label = "SCRTCH";
}
void SmallDisk(TBmcFaults& f)
{
    f.disk.size = TDiskSize::tooSmall;
}
void ExactDisk(TBmcFaults& f)
{
    // The lower limit itself is large enough; the row with this fault expects success and the one
    // with tooSmall does not.
    f.disk.size = TDiskSize::exact;
}
void LegacyExactDisk(TBmcFaults& f)
{
    // Refusing the new form of phase one leads the update to the legacy form, and the exact size
    // then tests the same limit there.
    f.refuseNewPhaseOne = true;
    f.disk.size = TDiskSize::exact;
}
void SataDisk(TBmcFaults& f)
{
    // The bus counts as well as the label: a disk that is not on USB is passed over, whereas the
    // floppy type below is accepted.
    f.disk.notOnUsb = true;
}
void FloppyDisk(TBmcFaults& f)
{
    f.disk.floppyType = true;
}
void TwoDisks(TBmcFaults& f)
{
    f.disk.secondDisk = true;
}
void Leftovers(TBmcFaults& f)
{
    f.disk.leftovers = true;
}
void CopyFails(TBmcFaults& f)
{
    f.disk.copyFails = true;
}
void NeverBack(TBmcFaults& f)
{
    f.neverBackAfterReset = true;
}

// The flag is part of the expected value, so the right base code with another flag still fails a
// row.
const TResult NotFoundCode = rcDetectUsbFailed | rcRetryLimitFlag;
const TResult CopyFailedCode = rcCopyImageFailed | rcRetryLimitFlag;
const TResult ResetLost = rcResetFailed | rcRetryLimitFlag;
// When no second reset is configured, the run ends with the time-out flag and not with the retry
// limit flag.
const TResult NotBack = rcGetVersionFailed | rcTimeoutFlag;
const char* const RetryReboot = "\n   Retry reboot BMC.\n";

} // namespace

// Runs one complete update for each row and compares the result with what was printed, what was
// sent and what the model did, so that none of the three can drift from the others.
TEST(UsbUpdate, EveryEndingHasItsResultSearchesCopiesAndResets)
{
    const std::vector<std::string> notFound(std::begin(NotFound), std::end(NotFound));
    std::vector<std::string> notFoundThenLimit = notFound;
    notFoundThenLimit.push_back("\n   Retry limit of firmware update is reached \n");
    // Only the last two retry lines are listed; the six copies in the row are the first try and
    // five retries.
    const std::vector<std::string> copyRetries = {"\r   Uploading Firmware Image ... retry 4",
                                                  "\r   Uploading Firmware Image ... retry 5"};
    const std::vector<std::string> retried = {"\n   Firmware update canceled. \n", "   Firmware Update retry 1 \n"};
    // The counts follow from the retry settings. Four more searches make 5 in one attempt, while
    // no further search but one update retry makes 1 * 2 = 2. A BMC that never returns gets two
    // resets when rebootAgain is 1 and one when it is 0.
    const TUsbCase cases[] = {
        {"phase commands", 0, 4, 0, NoFault, 0, 0, 1, 1, 1, {Found, "\n   Uploading Firmware Image OK!\n", Success}},
        {"integrated commands", 1, 4, 0, NoFault, 0, 0, 1, 1, 1, {Found, Success}},
        {"no disk, four more searches", 0, 4, 0, NoDisk, 0, NotFoundCode, 5, 0, 0, notFoundThenLimit},
        {"no disk, one search", 0, 0, 0, NoDisk, 0, NotFoundCode, 1, 0, 0, notFound},
        {"no disk, integrated", 1, 1, 0, NoDisk, 0, NotFoundCode, 2, 0, 0, notFound},
        {"disk shows up after three seconds", 0, 4, 0, LateDisk, 0, 0, 3, 1, 1, {Found, Success}},
        {"another label", 0, 1, 0, OtherLabel, 0, NotFoundCode, 2, 0, 0, notFound},
        {"label in capitals", 0, 1, 0, CapitalLabel, 0, 0, 1, 1, 1, {Success}},
        {"too small", 0, 1, 0, SmallDisk, 0, NotFoundCode, 2, 0, 0, notFound},
        {"exactly the smallest size", 0, 1, 0, ExactDisk, 0, 0, 1, 1, 1, {Success}},
        {"exactly the smallest size, integrated", 1, 1, 0, ExactDisk, 0, 0, 1, 1, 1, {Success}},
        {"legacy phase 1 sizes in MiB", 0, 1, 0, LegacyExactDisk, 0, 0, 1, 1, 1, {Success}},
        {"not on USB", 0, 1, 0, SataDisk, 0, NotFoundCode, 2, 0, 0, notFound},
        {"floppy type", 0, 1, 0, FloppyDisk, 0, 0, 1, 1, 1, {Success}},
        {"two labelled disks", 0, 1, 0, TwoDisks, 0, 0, 1, 1, 1, {Success}},
        {"files left on the disk", 0, 1, 0, Leftovers, 0, 0, 1, 1, 1, {"\n       Delete file OK: ", Success}},
        {"the copy cannot succeed", 0, 1, 0, CopyFails, 0, CopyFailedCode, 1, 6, 0, copyRetries},
        {"a failed search repeats with the attempt", 0, 0, 1, NoDisk, 0, NotFoundCode, 2, 0, 0, retried},
        {"BMC not back, second reset unanswered", 0, 1, 0, NeverBack, 1, ResetLost, 1, 1, 2, {RetryReboot}},
        {"BMC not back, no second reset", 0, 1, 0, NeverBack, 0, NotBack, 1, 1, 1, {}},
    };
    for (const TUsbCase& row : cases) {
        TUsbRun run(row.faults);
        // The command set and the timings are changed after the set-up and before the update
        // starts, which is when they have to be in place.
        gConfiguration->SetCommandVersionSet(row.commandVersion);
        TFirmwareUpdater& updater = run.harness.Updater();
        updater.Timings().USBDeviceSearchingRetry = row.searchRetry;
        updater.Timings().FirmwareUpdateRetry = row.updateRetry;
        updater.Timings().RebootBMCAndGetVersionAgain = row.rebootAgain;
        EXPECT_EQ(updater.UpdateFromUsb(), row.expected) << row.name;

        const std::string out = run.harness.Output();
        const std::vector<std::string> runs = run.harness.Transport().CommandRuns();
        EXPECT_EQ(CountOf(out, Search), row.searches) << row.name;
        // When the disk is never found, all searches failed; otherwise the last one succeeded. The
        // late disk has 3 searches and so 2 waits.
        const size_t failedSearches = row.searches - (row.expected == NotFoundCode ? 0 : 1);
        EXPECT_EQ(CountOf(out, SearchWait), failedSearches) << row.name << ": a wait after each failed search";
        EXPECT_EQ(CountOf(out, "\n     Copy "), row.copies) << row.name;
        EXPECT_EQ(RunsOf(runs, "Reset"), row.resets) << row.name;
        // The list may be empty, as in the last row, and then this check passes without looking at
        // the output.
        EXPECT_TRUE(PrintedInOrder(out, row.lines)) << row.name << "\n" << out;
        EXPECT_EQ(CountOf(out, Success), row.expected == 0 ? 1u : 0u) << row.name;
        EXPECT_EQ(run.Flashed(), row.expected == 0) << row.name;
        EXPECT_EQ(updater.RetryAllowed(), 0) << row.name;
        // This line comes once per attempt and not once per search: five searches without an
        // update retry print it once, and one update retry prints it twice.
        EXPECT_EQ(CountOf(run.harness.Error(), NotFoundError), row.expected == NotFoundCode ? row.updateRetry + 1u : 0u)
            << row.name;
        const std::vector<std::string> order =
            row.commandVersion ? std::vector<std::string>{"InitRemote", "SetRemoteConfig", "Retrieve"}
                               : std::vector<std::string>{"PhaseOne", "PhaseTwo"};
        EXPECT_TRUE(ContainsInOrder(runs, order)) << row.name;
        // Each drive that was attached has to be released again, also after a failed copy.
        EXPECT_EQ(run.watched->releases, run.watched->attaches) << row.name;
        // The mount table is the one under the test folder, so this looks at the simulated disk
        // and not at the machine running the test.
        EXPECT_EQ(ReadTextFile(run.root + "/proc/self/mountinfo").find("bmc-scratchpad"), std::string::npos)
            << row.name << ": disk taken away";
    }
}

// Looks at the raw requests of a successful update, once with the phase commands and once with the
// integrated ones.
TEST(UsbUpdate, DiskIsAskedForWithoutDataAndTheVirtualDiskInterface)
{
    for (uint8_t version : {0, 1}) {
        TUsbRun run;
        gConfiguration->SetCommandVersionSet(version);
        ASSERT_EQ(run.harness.Updater().UpdateFromUsb(), 0u) << int(version);
        size_t asks = 0;
        for (const TWireRequest& request : run.harness.Transport().Sent()) {
            // A command number has its meaning only within its net function, so requests outside
            // 0x20 are left out.
            if (request.netFnLun != 0x20) continue;
            if (request.command == 0x11) {
                EXPECT_TRUE(request.data.empty()) << "Phase 2 without data";
                ++asks;
            }
            if (request.command == 0x18) {
                // Ends the test on a wrong length, since bytes 2 and 4 are read next.
                ASSERT_EQ(request.data.size(), 5u);
                EXPECT_EQ(request.data[2], 2) << "the interface parameter";
                EXPECT_EQ(request.data[4], 0) << "the virtual disk, not the system interface";
            }
            if (request.command == 0x19) {
                EXPECT_EQ(request.data.size(), 2u) << "Retrieve Firmware Image without data";
                ++asks;
            }
        }
        // The checks above sit inside conditions, so without this one the test would pass even if
        // the disk had never been asked for.
        EXPECT_GE(asks, 1u);
        // Asked before the search: the first search already finds the disk.
        EXPECT_EQ(CountOf(run.harness.Output(), Search), 1u);
        EXPECT_EQ(run.harness.Output().find("Wait 2500 ms"), std::string::npos);
    }
}

TEST(UsbUpdate, SecondLabelledDiskIsLeftAlone)
{
    TUsbRun run([](TBmcFaults& f) { f.disk.secondDisk = true; });
    // The update flashes only what it finds on its own disk, so success
    // means the image went to the first disk in order.
    ASSERT_EQ(run.harness.Updater().UpdateFromUsb(), 0u);
    // The run is in debug mode, so a line naming a file on the second disk would contain this
    // path.
    EXPECT_EQ(run.harness.Output().find("media/other-sdy/"), std::string::npos);
}

// Calls the delivery directly instead of running a whole update, so that failures can be placed in
// the copy alone.
TEST(UsbUpdate, CopyRetriesThenSucceedsOrGivesUp)
{
    struct TCase {
        // The number of attach calls that fail. With 2 the third try succeeds after two retry
        // lines; with 6 the first try and all five retries fail.
        int failures;
        TResult expected;
        std::vector<std::string> lines;
        size_t retryLines;
    };
    const TCase cases[] = {
        {2,
         0,
         {"\n   Uploading Firmware Image ... ", "\r   Uploading Firmware Image ... retry 1",
          "\r   Uploading Firmware Image ... retry 2", "\n   Uploading Firmware Image OK!\n"},
         2},
        {6,
         CopyFailedCode,
         {"\r   Uploading Firmware Image ... retry 4", "\r   Uploading Firmware Image ... retry 5"},
         5},
    };
    for (const TCase& row : cases) {
        TUsbRun run;
        TUpdateSteps& steps = run.harness.Steps();
        const TScratchpadSize size{1, 200};
        TUsbDelivery usb(steps, run.harness.Timings(), size);
        // Each of these four calls builds on the one before: the update is opened, the disk is
        // asked for, the instrumentation is opened and then the disk is looked for. A failure
        // therefore ends the test.
        ASSERT_EQ(steps.RunPhaseOne(size), 0u);
        ASSERT_EQ(steps.RunPhaseTwo(), 0u);
        ASSERT_EQ(gScratchpadDisk->OpenWmi(), 0u);
        ASSERT_EQ(usb.DetectUsbDevice(), 0u);
        // Set only after the disk was found, so all the failures are left for the copy.
        run.watched->attachFailures = row.failures;
        // The content is a plain pattern without an image header; success in the first row shows
        // that the copy does not depend on one.
        const std::string image = run.harness.WriteImageFile("fw.bin", 3000);
        EXPECT_EQ(usb.UploadImageToUsb(image.c_str()), row.expected);
        EXPECT_TRUE(PrintedInOrder(run.harness.Output(), row.lines)) << run.harness.Output();
        EXPECT_EQ(CountOf(run.harness.Output(), "Uploading Firmware Image ... retry"), row.retryLines);
        EXPECT_EQ(CountOf(run.harness.Error(), "\n   Uploading Firmware Image Failed!\n"), row.expected ? 1u : 0u);
        EXPECT_EQ(run.watched->listings, 1) << "the drive found is used, no new search";
        // The test opened the instrumentation itself, so it closes it as well, before the next row
        // sets up new objects.
        gScratchpadDisk->CloseWmi();
    }
}

TEST(UsbUpdate, NothingStartsInRevisionModeOrWithoutTheInstrumentation)
{
    {
        // Each case has its own block, so the process-wide objects of the first are gone before
        // the second sets up its own.
        TUsbRun run;
        // Replaces the debug mode that the set-up chose. The call then returns 0 although no
        // update was started.
        gMessenger->SetMode(modeRevision);
        EXPECT_EQ(run.harness.Updater().UpdateFromUsb(), 0u);
        for (const std::string& command : run.harness.Transport().CommandRuns()) EXPECT_EQ(command, "GetVersion");
        EXPECT_EQ(run.watched->listings, 0);
        EXPECT_FALSE(run.model->UpdateOpen());
    }
    {
        TUsbRun run;
        run.watched->failOpen = true;
        // Opening the instrumentation comes before the first update command, which is why neither
        // PhaseOne nor Cancel may appear afterwards.
        EXPECT_EQ(run.harness.Updater().UpdateFromUsb(), rcComWmiFailed);
        EXPECT_NE(run.harness.Error().find("\n   Initiate COM and WMI service failed\n"), std::string::npos);
        const std::vector<std::string> runs = run.harness.Transport().CommandRuns();
        EXPECT_EQ(RunsOf(runs, "PhaseOne"), 0u) << "nothing opened, nothing to cancel";
        EXPECT_EQ(RunsOf(runs, "Cancel"), 0u);
        EXPECT_EQ(run.harness.Updater().RetryAllowed(), 0);
    }
}

TEST(UsbUpdate, WaitsRunInVirtualTime)
{
    TUsbRun run(NoDisk);
    run.harness.Timings().USBDeviceSearchingRetry = 4;
    run.harness.Timings().FirmwareUpdateRetry = 1;
    EXPECT_EQ(run.harness.Updater().UpdateFromUsb(), NotFoundCode);
    // Two attempts of five searches, each followed by its 2500 ms wait.
    EXPECT_GE(run.harness.ElapsedMs(), 10u * 2500);
    EXPECT_NE(run.harness.Error().find("   Retry Limit Reached\n"), std::string::npos);
    EXPECT_NE(run.harness.Error().find("   Detect Virtual USB Device Failed\n"), std::string::npos)
        << run.harness.Error();
}

// An interrupt while the disk is searched for or the image is copied onto it
// cancels the open update (once) and ends the run with rcInterrupted.
TEST(UsbUpdate, AnInterruptDuringSearchOrCopyCancels)
{
    const struct {
        const char* name;
        std::function<void(TBmcFaults&)> faults;
        size_t copies;
    } cases[] = {
        {"while the search waits for a late disk", LateDisk, 0},
        {"when the copy begins", NoFault, 1},
    };
    for (const auto& row : cases) {
        TUsbRun run(row.faults);
        const TBmcBehaviour inner = ModelBehaviour(*run.model);
        // Replaces the transport that the set-up connected with one that still answers from the
        // same model, so faults and state carry over.
        run.harness.Connect([inner](const TWireRequest& request) {
            // The disk is asked for with Phase 2; the interrupt follows it.
            if (CommandName(request.netFnLun, request.command) == "PhaseTwo") NoteInterrupt();
            return inner(request);
        });
        TFirmwareUpdater& updater = run.harness.Updater();
        // Retries are left open on purpose: a single PhaseOne then shows that the interrupt ended
        // the run and not a used-up limit.
        updater.Timings().USBDeviceSearchingRetry = 4;
        updater.Timings().FirmwareUpdateRetry = 2;
        EXPECT_EQ(updater.UpdateFromUsb(), rcInterrupted) << row.name;
        const std::vector<std::string> runs = run.harness.Transport().CommandRuns();
        EXPECT_EQ(run.harness.Transport().Count(0x20, 0x15), 1u) << row.name << ": one cancel";
        EXPECT_EQ(RunsOf(runs, "PhaseOne"), 1u) << row.name << ": no retry";
        EXPECT_EQ(RunsOf(runs, "Reset"), 0u) << row.name;
        EXPECT_EQ(CountOf(run.harness.Output(), "\n     Copy "), row.copies) << row.name;
        EXPECT_NE(run.harness.Output().find("\n   Firmware update canceled. \n"), std::string::npos) << row.name;
        EXPECT_FALSE(run.model->UpdateOpen()) << row.name;
        EXPECT_FALSE(run.Flashed()) << row.name;
        // An interrupted copy has to give the drive back too.
        EXPECT_EQ(run.watched->releases, run.watched->attaches) << row.name;
    }
}

namespace {

// Rewrites one byte of a file in place.
void FlipFileByte(const std::string& path, uint64_t offset)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    const char byte = static_cast<char>(file.get());
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(static_cast<char>(byte ^ 0x20));
}

// The validated image behind a disk that flips one byte of the copy once
// it is committed, for the first damagedCopies copies; copyPath is where the
// copy lies, known once the disk is attached.
class TDamagingDisk : public TImageSource {
public:
    TDamagingDisk(TImageSource& inner, const std::string& copyPath, int damagedCopies)
        : inner(inner), copyPath(copyPath), damagedCopies(damagedCopies)
    {
    }
    const char* Name() const override { return inner.Name(); }
    uint64_t Length() const override { return inner.Length(); }
    bool Rewind() override { return inner.Rewind(); }
    bool ReadNext(uint8_t* buffer, size_t length) override { return inner.ReadNext(buffer, length); }
    TResult CheckPass() override { return inner.CheckPass(); }
    TResult CheckCopy(FILE* copy) override
    {
        ++checks;
        if (damagedCopies-- > 0) FlipFileByte(copyPath, 512 + 1000);
        return inner.CheckCopy(copy);
    }
    int checks = 0;

private:
    TImageSource& inner;
    const std::string& copyPath;
    int damagedCopies;
};

} // namespace

// The copy is read back from the disk after the commit: one that differs
// from the validated image is copied again, and never flashed.
TEST(UsbUpdate, ACopyDamagedOnTheDiskIsCopiedAgainOrNeverFlashed)
{
    struct TCase {
        int damagedCopies;
        TResult expected;
        int checks;
    };
    const TCase cases[] = {{1, 0, 2}, {6, CombineResultCodes(rcCopyImageFailed, rcRetryLimitFlag), 6}};
    for (const TCase& row : cases) {
        TUsbRun run;
        TUpdateSteps& steps = run.harness.Steps();
        const TScratchpadSize size{1, 200};
        TUsbDelivery usb(steps, run.harness.Timings(), size);
        ASSERT_EQ(gFirmwareImage->ReadAndValidate(), 0u);
        TValidatedImage* validated = gFirmwareImage->ValidatedImageOf(gFirmwareImage->GetRecords());
        ASSERT_NE(validated, nullptr);
        ASSERT_EQ(steps.RunPhaseOne(size), 0u);
        ASSERT_EQ(steps.RunPhaseTwo(), 0u);
        ASSERT_EQ(gScratchpadDisk->OpenWmi(), 0u);
        ASSERT_EQ(usb.DetectUsbDevice(), 0u);
        std::string copyPath;
        run.watched->onAttach = [&](const std::string& folder) { copyPath = folder + "/zarn_fw.bin"; };
        TDamagingDisk disk(*validated, copyPath, row.damagedCopies);
        EXPECT_EQ(usb.UploadImageToUsb(disk), row.expected) << row.damagedCopies;
        EXPECT_EQ(disk.checks, row.checks) << row.damagedCopies;
        EXPECT_EQ(CountOf(run.harness.Error(), "\n   The copy of " + std::string(validated->Name()) +
                                                   " on the USB disk differs from the validated image (partition 1)\n"),
                  static_cast<size_t>(row.damagedCopies))
            << run.harness.Error();
    }
}

// The image rewritten after validation, while it is copied: the copy is not
// repeated, the update is cancelled and nothing is flashed.
TEST(UsbUpdate, AnImageChangedWhileItIsCopiedIsNeverFlashed)
{
    TUsbRun run;
    const std::string path = run.harness.Folder().File("image.bin");
    run.watched->onAttach = [&](const std::string&) { FlipFileByte(path, 512 + 100); };
    EXPECT_EQ(run.harness.Updater().UpdateFromUsb(), rcErrorInFile);
    const std::vector<std::string> runs = run.harness.Transport().CommandRuns();
    EXPECT_EQ(RunsOf(runs, "PhaseThree") + RunsOf(runs, "UpdateFirmware"), 0u);
    EXPECT_EQ(RunsOf(runs, "Cancel"), 1u);
    EXPECT_EQ(run.watched->attaches, 1);
    EXPECT_NE(run.harness.Error().find("\n   Image file " + path + " changed after it was validated (partition 1)"),
              std::string::npos)
        << run.harness.Error();
    EXPECT_FALSE(run.Flashed());
}
