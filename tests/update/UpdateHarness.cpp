// Set-up and tear-down of the process-wide objects for the update tests.
#include "UpdateHarness.h"

#include "commands/TFirmwareCommands.h"
#include "frame/CommandChannelSetup.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "scratchpad/TScratchpadDisk.h"
#include "settings/TConfiguration.h"
#include "update/TTargetDevices.h"

TUpdateHarness::TUpdateHarness()
    : startMs(clock.NowMilliseconds()), objects{gConfiguration, gTargetDevices, gFirmwareImage, gScratchpadDisk,
                                                &ProcessFirmwareCommands()},
      steps(gFirmwareUpdater->Timings(), state.interrupts, objects), ending(gFirmwareUpdater->Timings(), state, objects)
{
    SetPlatformClock(&clock);
    gFirmwareUpdater->LoadTimings(nullptr);
}

TUpdateHarness::~TUpdateHarness()
{
    // This body runs before the members are destroyed, so the platform lets go of the clock while
    // it still exists.
    CloseCommandChannel();
    SetPlatformClock(nullptr);
}

TBmcTestTransport& TUpdateHarness::Connect(TBmcBehaviour behaviour)
{
    // The old transport goes first, so a reference returned by an earlier Connect must not be used
    // after this.
    DestroyTransport();
    transport = new TBmcTestTransport(std::move(behaviour));
    gTransport = transport;
    ConnectCommandChannel(OpenBmcSlaveAddress);
    return *transport;
}

TBmcModel& TUpdateHarness::ConnectModel(const TBmcSettings& settings, TImageFetcher* fetcher)
{
    // The old transport answers through the old model, so it is taken down before the model is
    // replaced.
    DestroyTransport();
    transport = nullptr;
    model.reset(new TBmcModel(clock, settings, fetcher));
    Connect(ModelBehaviour(*model));
    return *model;
}

std::string TUpdateHarness::WriteImageFile(const std::string& name, size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t index = 0; index < size; ++index) bytes[index] = static_cast<unsigned char>(index * 7 + 3);
    const std::string path = folder.File(name);
    WriteBinaryFile(path, bytes);
    return path;
}

TImageRecord TUpdateHarness::ImageRecordFor(const std::string& path, uint8_t major, uint8_t minor, uint16_t revision)
{
    TImageRecord image;
    image.fileName = path;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that cannot be opened gives a size of 0, and the record is still filled in.
    image.fileSize = file ? GetFileLength(file) : 0;
    if (file) fclose(file);
    image.fwMajor = major;
    image.fwMinor = minor;
    // The revision is split into two bytes: 0x0123 becomes 0x01 and 0x23.
    image.fwRevisionHigh = static_cast<uint8_t>(revision >> 8);
    image.fwRevisionLow = static_cast<uint8_t>(revision & 0xFF);
    image.headerRead = 1;
    return image;
}

TBrokenClock::TBrokenClock(TVirtualClock& clock, uint64_t readableForMs)
    : inner(clock), failsFromMs(clock.NowMilliseconds() + readableForMs)
{
    SetPlatformClock(this);
}

TBrokenClock::~TBrokenClock()
{
    SetPlatformClock(&inner);
}

int64_t TBrokenClock::NowSeconds()
{
    // Reading fails from the exact millisecond of the limit on, so a readable time of 0 fails at
    // once.
    return inner.NowMilliseconds() >= failsFromMs ? -1 : inner.NowSeconds();
}

size_t CountOf(const std::string& haystack, const std::string& text)
{
    size_t count = 0;
    // Matches do not overlap: "aa" is counted once in "aaa". The text needs at least one
    // character, as the search moves on by its length.
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++count;
    return count;
}

std::string TextAfter(const std::string& haystack, const std::string& marker)
{
    const size_t at = haystack.find(marker);
    // The result is also empty when the marker ends the haystack.
    return at == std::string::npos ? std::string() : haystack.substr(at + marker.size());
}

size_t RunsOf(const std::vector<std::string>& runs, const std::string& name)
{
    size_t count = 0;
    for (const std::string& run : runs)
        if (run == name) ++count;
    return count;
}

// Other runs may lie between the wanted ones: PhaseOne, GetStatus, PhaseTwo contains PhaseOne,
// PhaseTwo. A name wanted twice needs two runs, since each match is used up.
bool ContainsInOrder(const std::vector<std::string>& runs, const std::vector<std::string>& wanted)
{
    size_t at = 0;
    for (const std::string& name : wanted) {
        while (at < runs.size() && runs[at] != name) ++at;
        if (at == runs.size()) return false;
        ++at;
    }
    return true;
}

bool PrintedInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos) return false;
        // The next search starts behind this match, so one piece of output cannot serve two lines.
        at = found + line.size();
    }
    return true;
}

std::string TUpdateHarness::StageImage(const TTestImage& image)
{
    const std::string path = folder.File("image.bin");
    WriteTestImage(path, image);
    gFirmwareImage->AddFileName(path.c_str());
    return path;
}
