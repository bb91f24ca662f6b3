// A seeded random fault campaign against the simulated BMC in virtual time:
// every run draws an update type and a few faults of a real link (requests
// lost before the BMC sees them, answers lost after it acted, busy answers,
// a BMC down a while after its reset, a flash that stalls and goes on) and
// checks what must hold whatever the faults: no success without the new
// version, no cancel, reset or second open while the BMC flashes, no BMC
// left with an open update (but where it may have been flashing when its
// answers stopped), and a flash record that agrees with the result.
// The suite runs a fixed list of seeds; TARVIK_CAMPAIGN_RUNS asks for more
// (bench/fault-campaign.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TTargetDevices.h"

namespace {

const uint8_t Firmware = 0x20, Oem = 0xB8;
const uint8_t PhaseOne = 0x10, Cancel = 0x15, InitRemote = 0x17, Reset = 0xCC;

// A small generator of its own, so a seed draws the same run everywhere.
class TDraw {
public:
    explicit TDraw(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    uint32_t Below(uint32_t bound)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return bound == 0 ? 0 : state % bound;
    }

private:
    uint32_t state;
};

// The commands a fault may hit, as the transport sees them.
struct TTarget {
    uint8_t netFnLun;
    uint8_t command;
};
const TTarget Targets[] = {
    {Firmware, 0x10}, {Firmware, 0x11}, {Firmware, 0x12}, {Firmware, 0x13}, {Firmware, 0x15}, {Firmware, 0x17},
    {Firmware, 0x18}, {Firmware, 0x19}, {Firmware, 0x20}, {Firmware, 0x21}, {Oem, Reset},
};

// Answers lost after the BMC acted on them: `count` calls from call `after`.
struct TLostAnswers {
    TTarget target;
    uint32_t after;
    uint32_t count;
};

struct TCampaignRun {
    bool remote = false;
    uint8_t commandVersion = 0;
    uint8_t forceReboot = 0;
    TBmcSettings settings;
    std::vector<TLostAnswers> lost;
    std::string description;
};

// Hands the model a 3.1 image for remote runs.
class TImageSource : public TImageFetcher {
public:
    bool Fetch(const TFetchRequest&, TFetchProgress& progress, std::vector<uint8_t>& out, TFetchFailure&,
               std::string&) override
    {
        progress.SetTotalBytes(image.size());
        progress.SetReceivedBytes(image.size());
        out = image;
        return true;
    }
    std::vector<uint8_t> image;
};

void DrawFault(TDraw& draw, TCampaignRun& run, TBmcFaults& faults, std::ostringstream& text)
{
    const TTarget target = Targets[draw.Below(sizeof Targets / sizeof Targets[0])];
    const uint32_t after = draw.Below(6);
    const uint32_t count = 1 + draw.Below(12);
    const uint8_t netFn = static_cast<uint8_t>(target.netFnLun >> 2);
    switch (draw.Below(5)) {
    case 0:
        run.lost.push_back({target, after, count});
        text << " lose:" << int(target.command) << ":" << count << ":" << after;
        break;
    case 1:
        faults.AddDrop(netFn, target.command, count, after);
        text << " drop:" << int(target.command) << ":" << count << ":" << after;
        break;
    case 2: {
        const uint8_t code = draw.Below(2) ? 0xC0 : 0xC3;
        faults.AddAnswer(netFn, target.command, code, count, after);
        text << " busy:" << int(target.command) << ":" << int(code) << ":" << count << ":" << after;
        break;
    }
    case 3:
        run.settings.resetTimeMs = 5000 + 5000 * draw.Below(12);
        text << " down-after-reset:" << run.settings.resetTimeMs;
        break;
    default:
        faults.stallPercent = static_cast<int>(10 + draw.Below(80));
        faults.stallMs = 1000 + 1000 * draw.Below(30);
        text << " stall:" << faults.stallPercent << ":" << faults.stallMs;
        break;
    }
}

TCampaignRun DrawRun(uint32_t seed, TBmcFaults& faults)
{
    TDraw draw(seed);
    TCampaignRun run;
    run.remote = draw.Below(3) == 0;
    run.commandVersion = static_cast<uint8_t>(draw.Below(2));
    run.forceReboot = static_cast<uint8_t>(draw.Below(2));
    run.settings.flashTimeMs = 4000 + 1000 * draw.Below(12);
    run.settings.synchronousFetch = true;
    std::ostringstream text;
    text << "seed " << seed << (run.remote ? " remote" : " kcs") << " cmdver " << int(run.commandVersion);
    const uint32_t faultCount = 1 + draw.Below(3);
    for (uint32_t index = 0; index < faultCount; ++index) DrawFault(draw, run, faults, text);
    run.description = text.str();
    return run;
}

// Serves the model, loses the drawn answers and notes every command that
// would hurt a flashing BMC.
TBmcBehaviour Observe(TBmcModel& model, const TCampaignRun& run, std::vector<std::string>& violations)
{
    auto calls = std::make_shared<std::vector<uint32_t>>(run.lost.size(), 0);
    TBmcBehaviour inner = ModelBehaviour(model);
    return [=, &model, &violations](const TWireRequest& request) {
        const bool harmful =
            (request.netFnLun == Firmware &&
             (request.command == Cancel || request.command == PhaseOne || request.command == InitRemote)) ||
            (request.netFnLun == Oem && request.command == Reset);
        if (harmful && model.FlashingNow())
            violations.push_back(CommandName(request.netFnLun, request.command) + " while flashing");
        const TWireAnswer answer = inner(request);
        bool lose = false;
        for (size_t index = 0; index < run.lost.size(); ++index) {
            const TLostAnswers& lost = run.lost[index];
            if (lost.target.netFnLun != request.netFnLun || lost.target.command != request.command) continue;
            const uint32_t call = (*calls)[index]++;
            if (call >= lost.after && call < lost.after + lost.count) lose = true;
        }
        return lose ? NoAnswer() : answer;
    };
}

// Runs one drawn update; empty when every invariant held.
std::vector<std::string> RunCampaignSeed(uint32_t seed, std::string& description)
{
    TUpdateHarness harness;
    TBmcFaults faults;
    TCampaignRun run = DrawRun(seed, faults);
    description = run.description;
    TImageSource source;
    TTestImage image;
    image.major = 3;
    image.minor = 1;
    source.image = BuildTestImage(image);
    TBmcModel& model = harness.ConnectModel(run.settings, &source);
    model.Faults() = faults;
    std::vector<std::string> violations;
    harness.Connect(Observe(model, run, violations));
    gConfiguration->SetCommandVersionSet(run.commandVersion);
    gConfiguration->SetForceToRebootBMC(run.forceReboot);
    if (std::getenv("TARVIK_CAMPAIGN_SHOW")) (void)gMessenger->SetMode(modeDebug);
    TResult result = rcFailed;
    if (run.remote) {
        if (gConfiguration->SetRemoteUri("tftp://127.0.0.1/fw.bin") != rcSuccess) return {"URI refused"};
        if (gTargetDevices->SearchDevices() != rcSuccess) return {};
        result = harness.Updater().UpdateFromRemote();
    } else {
        harness.StageImage(image);
        if (gTargetDevices->SearchDevices() != rcSuccess) return {}; // a fault before the update: nothing to check
        result = harness.Updater().UpdateFromKcs();
    }
    // Let a flash that may still run end by itself before the BMC is judged.
    harness.Clock().SleepMilliseconds(120000);
    model.Tick();

    const bool newVersion = model.RunningVersion().major == 3 && model.RunningVersion().minor == 1;
    const TFirmwareUpdater& updater = harness.Updater();
    // Without a reset the flashed version waits for the next one (remote
    // without a forced reboot): the BMC then holds it as pending.
    const bool rebootExpected = !run.remote || run.forceReboot;
    if (result == rcSuccess && rebootExpected && !newVersion) violations.push_back("success without the new version");
    // Where the BMC may have been flashing when its answers stopped, nothing
    // is cancelled and its own update time-out ends an update that never
    // flashed; anywhere else an update left open is a fault.
    if (model.LockedByOpenUpdate() && !updater.Flashed()) violations.push_back("the BMC is left with an open update");
    if (result == rcSuccess && !(updater.Flashed() && updater.FlashCertain()))
        violations.push_back("success, but the record does not say flashed");
    if (newVersion && !updater.Flashed()) violations.push_back("new version runs, the record says nothing flashed");
    if (!violations.empty() && std::getenv("TARVIK_CAMPAIGN_SHOW"))
        printf("%s\n%s\n", harness.Output().c_str(), harness.Error().c_str());
    if (!violations.empty() && std::getenv("TARVIK_CAMPAIGN_SHOW"))
        for (const std::string& name : harness.Transport().CommandRuns()) printf("%s ", name.c_str());
    std::ostringstream ended;
    ended << " -> " << result;
    description += ended.str();
    return violations;
}

uint32_t CampaignRuns()
{
    const char* text = std::getenv("TARVIK_CAMPAIGN_RUNS");
    return text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : 0;
}

} // namespace

TEST(FaultCampaign, TheInvariantsHoldForEverySeed)
{
    // 1027 to 1211 each drew a run in which a busy or lost status answer
    // once made the program cancel a flashing BMC; 101036 and 108051 one in
    // which a reset answered with a time-out, and never executed, passed for
    // a reset whose answer was lost.
    std::vector<uint32_t> seeds = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 1027, 1060, 1083, 1211, 101036, 108051};
    for (uint32_t seed = 100000; seed < 100000 + CampaignRuns(); ++seed) seeds.push_back(seed);
    for (const uint32_t seed : seeds) {
        std::string description;
        const std::vector<std::string> violations = RunCampaignSeed(seed, description);
        for (const std::string& violation : violations) ADD_FAILURE() << description << ": " << violation;
        if (std::getenv("TARVIK_CAMPAIGN_SHOW")) printf("%s\n", description.c_str());
    }
}
