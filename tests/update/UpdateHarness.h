// The process-wide objects of a run, set up for one update test: a virtual
// clock, a captured console, the in-process transport and a folder for image
// files. Everything is torn down again when the harness goes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BmcTestTransport.h"
#include "TBmcModel.h"
#include "TestImages.h"
#include "image/TFirmwareImage.h"
#include "common/Clock.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"
#include "support/TestFiles.h"
#include "update/TAttemptEnding.h"
#include "update/TAttemptState.h"
#include "update/TFirmwareUpdater.h"
#include "update/TRetryState.h"
#include "update/TUpdateSteps.h"

class TUpdateHarness {
public:
    TUpdateHarness();
    ~TUpdateHarness();
    TUpdateHarness(const TUpdateHarness&) = delete;
    TUpdateHarness& operator=(const TUpdateHarness&) = delete;

    // Installs the transport that answers with this behaviour.
    TBmcTestTransport& Connect(TBmcBehaviour behaviour);
    TBmcTestTransport& Transport() { return *transport; }
    // A simulated BMC on the harness's clock, connected as the transport.
    TBmcModel& ConnectModel(const TBmcSettings& settings, TImageFetcher* fetcher = nullptr);

    // A file of this many bytes (a counting pattern) in the harness folder.
    std::string WriteImageFile(const std::string& name, size_t size);
    // An image record for a file, with a firmware version.
    TImageRecord ImageRecordFor(const std::string& path, uint8_t major, uint8_t minor, uint16_t revision);

    std::string Output() const { return console.Output(); }
    std::string Error() const { return console.Error(); }
    void ClearConsole() { console.Clear(); }
    TVirtualClock& Clock() { return clock; }
    TFirmwareUpdater& Updater() { return *gFirmwareUpdater; }
    // The updater's timing settings, which the request retries follow too.
    TUpdateTimings& Timings() { return gFirmwareUpdater->Timings(); }
    // Steps and endings of their own over those settings, for the tests of
    // single steps; the attempt state (its retry state) is theirs.
    TUpdateSteps& Steps() { return steps; }
    TAttemptEnding& Ending() { return ending; }
    TRetryState& Retry() { return state.retry; }
    TAttemptState& State() { return state; }
    const TTemporaryFolder& Folder() const { return folder; }
    // Writes image.bin into the folder and makes it the image the update
    // validates; the file's path, for tests that change it afterwards.
    std::string StageImage(const TTestImage& image);
    uint64_t ElapsedMs() { return clock.NowMilliseconds() - startMs; }

private:
    TVirtualClock clock;
    uint64_t startMs;
    TCapturedConsole console;
    TTemporaryFolder folder;
    TProcessObjects process;
    TUpdateObjects objects;
    TAttemptState state;
    TUpdateSteps steps;
    TAttemptEnding ending;
    std::unique_ptr<TBmcModel> model;
    TBmcTestTransport* transport = nullptr;
};

// A clock that reads like the harness's virtual clock until a moment of
// virtual time, and cannot be read from then on; sleeps still pass. It
// installs itself and puts the virtual clock back when it goes.
class TBrokenClock : public TClock {
public:
    TBrokenClock(TVirtualClock& inner, uint64_t readableForMs);
    ~TBrokenClock() override;
    TBrokenClock(const TBrokenClock&) = delete;
    TBrokenClock& operator=(const TBrokenClock&) = delete;
    int64_t NowSeconds() override;
    uint64_t NowMilliseconds() override { return inner.NowMilliseconds(); }
    void SleepMilliseconds(uint32_t milliseconds) override { inner.SleepMilliseconds(milliseconds); }

private:
    TVirtualClock& inner;
    uint64_t failsFromMs;
};

// How often text occurs in haystack.
size_t CountOf(const std::string& haystack, const std::string& text);
// What follows the first marker in haystack; empty when it is not there.
std::string TextAfter(const std::string& haystack, const std::string& marker);
// How often name appears among the command runs.
size_t RunsOf(const std::vector<std::string>& runs, const std::string& name);
// Whether the wanted names appear among the runs in this order.
bool ContainsInOrder(const std::vector<std::string>& runs, const std::vector<std::string>& wanted);
// Whether the lines were printed in this order.
bool PrintedInOrder(const std::string& text, const std::vector<std::string>& lines);
