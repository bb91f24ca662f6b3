// The result record of ResultRecord.h, gathered from the process-wide objects.
#include "frame/ResultRecord.h"

#include <cstdio>

#include "base/FirmwareVersion.h"
#include "base/FlatJson.h"
#include "base/InterfaceKind.h"
#include "base/OutsideText.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "platform/Clock.h"
#include "platform/ReplaceFile.h"
#include "settings/TConfiguration.h"
#include "transport/InterfaceTable.h"
#include "update/TFirmwareUpdater.h"
#include "update/TTargetDevices.h"

namespace {

const char* const ResultFileVariable = "TARVIK_RESULT_FILE";

int64_t startSeconds = 0;
uint64_t startMilliseconds = 0;

std::string VersionText(const TFirmwareVersion& version)
{
    char text[32];
    snprintf(text, sizeof text, "%u.%u.%u", static_cast<unsigned>(version.major), static_cast<unsigned>(version.minor),
             static_cast<unsigned>(version.revision));
    return text;
}

void AddDeviceVersion(TFlatJsonObject& record, const char* key, const TDeviceRecord* device)
{
    if (!device) return record.AddNull(key);
    record.AddText(key, VersionText(FirmwareVersionOf(*device)));
}

const TDeviceRecord* DeviceFoundBySearch()
{
    const TDeviceRecord* device = gTargetDevices ? gTargetDevices->GetDevice(0) : nullptr;
    return device && device->state != DeviceAbsent ? device : nullptr;
}

void AddImageVersion(TFlatJsonObject& record)
{
    const TImageRecord* image = gFirmwareImage ? gFirmwareImage->GetCurrentRecord() : nullptr;
    if (!image || !image->headerRead) return record.AddNull("image_version");
    record.AddText("image_version", VersionText(FirmwareVersionOf(*image)));
}

std::string FinalReportText(TResult result)
{
    std::string text;
    for (const char* message : FinalReportMessages(result)) {
        if (!text.empty()) text += "\n";
        text += message;
    }
    return text;
}

// The BMC's address only; the credentials never go into the record.
void AddConnection(TFlatJsonObject& record)
{
    const uint32_t kind = gConfiguration ? gConfiguration->InterfaceKind() : 0;
    record.AddText("type", UpdateTypeName(gConfiguration ? gConfiguration->UpdateType() : UpdateUsb));
    record.AddText("interface", InterfaceDisplayName(kind));
    if (gConfiguration && IsNetworkInterface(kind) && gConfiguration->BMCIP()[0] != '\0')
        record.AddText("address", gConfiguration->BMCIP());
    else record.AddNull("address");
}

} // namespace

void StartResultRecord()
{
    startSeconds = PlatformClock().NowSeconds();
    startMilliseconds = PlatformClock().NowMilliseconds();
}

std::string ResultRecordText(TResult result)
{
    TFlatJsonObject record;
    record.AddUnsigned("result", result);
    record.AddUnsigned("base", BaseResultCode(result));
    record.AddUnsigned("flags", result & 0xFF00u);
    record.AddText("text", FinalReportText(result));
    // The reason the final report showed before its lines; empty on success.
    record.AddText("reason", result != rcSuccess && gMessenger ? gMessenger->FailureReason() : "");
    AddConnection(record);
    AddDeviceVersion(record, "version_before", DeviceFoundBySearch());
    AddDeviceVersion(record, "version_after", gTargetDevices ? gTargetDevices->GetVersionAfter() : nullptr);
    AddImageVersion(record);
    record.AddText("started", FormatUtcTime(startSeconds));
    record.AddMilliseconds("duration_s", PlatformClock().NowMilliseconds() - startMilliseconds);
    // false only where the BMC may flash on an answer that was lost.
    record.AddBoolean("flash_certain", !gFirmwareUpdater || gFirmwareUpdater->FlashCertain());
    record.AddBoolean("flashed", gFirmwareUpdater && gFirmwareUpdater->Flashed());
    return record.Text();
}

void WriteResultRecord(TResult result)
{
    const std::string path = EnvironmentText(ResultFileVariable);
    if (path.empty()) return;
    const TReplaceOutcome outcome = ReplaceFileAtomically(path.c_str(), ResultRecordText(result));
    if (outcome == TReplaceOutcome::replaced || !gMessenger) return;
    const std::string shownPath = EscapeOutsideText(path);
    if (outcome == TReplaceOutcome::notRegularFile)
        gMessenger->Print(levelDetail, "\n   Cannot write the result record %s: not a regular file\n",
                          shownPath.c_str());
    else gMessenger->Print(levelDetail, "\n   Cannot write the result record %s\n", shownPath.c_str());
}
