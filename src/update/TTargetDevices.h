// TTargetDevices: the one device the program updates (the BMC) with the
// versions it runs, and the update policy that decides whether an image may
// replace them.
#pragma once
#include <cstdint>

#include "base/ResultCodes.h"
#include "base/UpdateChoices.h"
#include "base/VersionRecords.h"
#include "settings/TConfiguration.h"

class TFirmwareCommands;

class TTargetDevices {
public:
    TDeviceRecord* GetDevice(int index) { return index == 0 ? &device : nullptr; }
    // The settings record the update policy is read from (not owned;
    // nullptr: the normal policy).
    void UseSettings(const TConfiguration* record) { settings = record; }
    // The command set the versions are read through (not owned; nullptr:
    // every read refuses with rcInternalError).
    void UseCommands(TFirmwareCommands* given) { commands = given; }
    int32_t GetUpdatePolicy() const { return settings ? settings->UpdatePolicy() : PolicyNormal; }

    [[nodiscard]] TResult SearchDevices();
    [[nodiscard]] TResult ReadDeviceVersion(TDeviceRecord* record);
    [[nodiscard]] TResult MatchImageType(TDeviceRecord* record, TImageRecord* images, uint8_t validCount);
    bool IsSameVersion(const TDeviceRecord* record, const TImageRecord* image) const;
    bool IsDeviceNewer(const TDeviceRecord* record, const TImageRecord* image) const;
    [[nodiscard]] TResult CompareVersions(const TDeviceRecord* record, const TImageRecord* image) const;
    bool AskDowngrade(const TDeviceRecord* record, const TImageRecord* image);
    [[nodiscard]] TResult CheckUpdatePermission(TDeviceRecord* record, TImageRecord* image);

    static void ResetRecord(TDeviceRecord& record);
    // The versions of the last read after the device search (after an
    // update); nullptr when there was none.
    const TDeviceRecord* GetVersionAfter() const { return versionAfterRead ? &versionAfter : nullptr; }

private:
    TDeviceRecord device;
    TDeviceRecord versionAfter;
    bool versionAfterRead = false;
    const TConfiguration* settings = nullptr;
    TFirmwareCommands* commands = nullptr;
};

extern TTargetDevices* gTargetDevices;
[[nodiscard]] TResult CreateTargetDevices();
[[nodiscard]] TResult DestroyTargetDevices();
