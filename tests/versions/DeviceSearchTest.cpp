// The device search over a table-answering BMC: versions and boot loader
// versions stored, the result codes of a silent BMC per interface, with and
// without the transport's retry flag, and the revision table it leads to.
#include <gtest/gtest.h>

#include <string>

#include "../image/TableBmc.h"
#include "commands/TCommandChannel.h"
#include "commands/TFirmwareCommands.h"
#include "support/CapturedConsole.h"

namespace {

// Major, minor, then the high and low byte of the revision: 0x01 and 0x02 make 1 * 256 + 2 = 258,
// the number the revision table prints in the last test.
const std::vector<uint8_t> FirmwareAnswer = {3, 7, 0x01, 0x02};
// The first four bytes are stored as the boot major version, the last four as the boot minor
// version. The nonzero closing bytes 0x55 and 0x66 would show up a copy that stops after three.
const std::vector<uint8_t> BootAnswer = {1, 0x0A, 0x1F, 0x55, 0, 2, 3, 0x66};

} // namespace

TEST(DeviceSearch, ReadsFirmwareAndBootLoaderVersions)
{
    TCapturedConsole console;
    TBmcObjects objects;
    objects.Bmc().Answer(SelectorFirmware, FirmwareAnswer);
    objects.Bmc().Answer(SelectorBoot, BootAnswer);
    TDeviceRecord* device = gTargetDevices->GetDevice(0);
    device->state = ImageMatched; // the search starts from the reset state
    // A leftover index that the search must set back to 0, although no image is involved here.
    device->imageIndex = 3;

    ASSERT_EQ(gTargetDevices->SearchDevices(), rcSuccess);
    EXPECT_EQ(device->state, DeviceFound);
    EXPECT_EQ(device->imageIndex, 0);
    // Neither answer carries a name, so this one does not come from the bytes of the BMC.
    EXPECT_STREQ(device->name, "Velmora");
    EXPECT_EQ(device->fwMajor, 3);
    EXPECT_EQ(device->fwMinor, 7);
    EXPECT_EQ(device->fwRevisionHigh, 1);
    EXPECT_EQ(device->fwRevisionLow, 2);
    EXPECT_EQ(device->hasBootVersions, 1);
    EXPECT_EQ(std::vector<uint8_t>(device->bootMajorVersion, device->bootMajorVersion + 4),
              std::vector<uint8_t>(BootAnswer.begin(), BootAnswer.begin() + 4));
    EXPECT_EQ(std::vector<uint8_t>(device->bootMinorVersion, device->bootMinorVersion + 4),
              std::vector<uint8_t>(BootAnswer.begin() + 4, BootAnswer.end()));
    // A successful read asks once; repeats belong to failures, as the silent BMC test counts them.
    EXPECT_EQ(objects.Bmc().Asked(SelectorFirmware), 1);
    EXPECT_EQ(objects.Bmc().Asked(SelectorBoot), 1);
    EXPECT_EQ(console.Output(), std::string("\r   Searching for devices .") + ClearLineText);
}

// The versions are read through the command set the devices were given and
// through no other; without one nothing is asked.
TEST(DeviceSearch, VersionsAreReadThroughTheCommandSetGiven)
{
    TCapturedConsole console;
    TBmcObjects objects;
    objects.Bmc().Answer(SelectorFirmware, FirmwareAnswer);
    TTargetDevices devices;
    TDeviceRecord record;
    EXPECT_EQ(devices.ReadDeviceVersion(&record), rcInternalError);
    EXPECT_EQ(objects.Bmc().Asked(SelectorFirmware), 0);

    TCommandChannel channel;
    channel.Attach(&objects.Bmc(), 0x20);
    TFirmwareCommands commands(channel);
    devices.UseCommands(&commands);
    ASSERT_EQ(devices.ReadDeviceVersion(&record), rcSuccess);
    EXPECT_EQ(record.fwMajor, 3);
    EXPECT_EQ(record.fwMinor, 7);
    EXPECT_EQ(objects.Bmc().Asked(SelectorFirmware), 1);
}

// A failed boot loader read costs only the boot versions: the search still succeeds and the device
// counts as found, with hasBootVersions 0 marking the boot bytes as not to be used.
TEST(DeviceSearch, BmcWithoutBootLoaderAnswerIsStillFound)
{
    TCapturedConsole console;
    TBmcObjects objects;
    gMessenger->SetMode(modeDebug);
    objects.Bmc().Answer(SelectorFirmware, FirmwareAnswer);
    objects.Bmc().Answer(SelectorBoot, {1, 2, 3}); // too short: the command fails
    ASSERT_EQ(gTargetDevices->SearchDevices(), rcSuccess);
    const TDeviceRecord* device = gTargetDevices->GetDevice(0);
    EXPECT_EQ(device->state, DeviceFound);
    EXPECT_EQ(device->hasBootVersions, 0);
    EXPECT_NE(console.Output().find("\n   Warning! Get u-boot version failed.\n"), std::string::npos);
}

TEST(DeviceSearch, ReadingIntoNoRecordIsReported)
{
    TCapturedConsole console;
    TBmcObjects objects;
    gMessenger->SetMode(modeDebug);
    objects.Bmc().Answer(SelectorFirmware, FirmwareAnswer);
    EXPECT_EQ(gTargetDevices->ReadDeviceVersion(nullptr), rcDeviceNotFound);
    EXPECT_EQ(console.Output(), "\n   Error on checking one target device (target device buffer error). \n");
    // The null check comes before any traffic, so the BMC is not asked although an answer is
    // ready.
    EXPECT_EQ(objects.Bmc().Asked(SelectorFirmware), 0);
}

TEST(DeviceSearch, FailedVersionReadKeepsTheRecord)
{
    TCapturedConsole console;
    TBmcObjects objects;
    TDeviceRecord record;
    // Differs from the major version 3 in the answer, so storing the failed reply would be
    // noticed.
    record.fwMajor = 9;
    record.hasBootVersions = 1;
    // The reply carries complete version data along with completion code 0xC0; the code alone must
    // make the read fail.
    objects.Bmc().Answer(SelectorFirmware, FirmwareAnswer, 0xC0);
    gFirmwareUpdater->Timings().IPMICommandRetry = 0;
    RefreshCommandChannel();
    EXPECT_NE(gTargetDevices->ReadDeviceVersion(&record), rcSuccess);
    EXPECT_EQ(record.fwMajor, 9);
    EXPECT_EQ(record.hasBootVersions, 1);
    // The firmware versions are read first, and their failure ends the method before the boot
    // loader command.
    EXPECT_EQ(objects.Bmc().Asked(SelectorBoot), 0);
}

TEST(DeviceSearch, SilentBmcGivesTheCodeOfTheInterface)
{
    struct Case {
        const char* name;
        uint32_t interfaceKind;
        bool withTransport;
        bool answersWithError; // answers, but with completion code 0xC0
        TResult result;
    };
    // The KCS kinds listed here turn a failed read into rcDeviceNotFound, while RMCP+, RMCP and
    // KCS_IO turn it into rcGetVersionFailed. rcRetryLimitFlag is added on top once the transport
    // has used up its retries, and is absent without a transport. An error completion code ends in
    // the same result as silence.
    const Case cases[] = {
        {"KCS, transport gave up", interfaceKcsDefault, true, false, rcDeviceNotFound + rcRetryLimitFlag},
        {"KCS through the system driver", interfaceKcsSystem, true, false, rcDeviceNotFound + rcRetryLimitFlag},
        {"KCS through the maker's driver", interfaceKcsMaker, true, false, rcDeviceNotFound + rcRetryLimitFlag},
        {"KCS generic", interfaceKcsGeneric, true, false, rcDeviceNotFound + rcRetryLimitFlag},
        {"RMCP+, transport gave up", interfaceRmcpPlus, true, false, rcGetVersionFailed + rcRetryLimitFlag},
        {"RMCP", interfaceRmcp, true, false, rcGetVersionFailed + rcRetryLimitFlag},
        {"KCS_IO", interfaceKcsIo, true, false, rcGetVersionFailed + rcRetryLimitFlag},
        {"KCS, error completion code", interfaceKcsDefault, true, true, rcDeviceNotFound + rcRetryLimitFlag},
        {"KCS, no transport", interfaceKcsDefault, false, false, rcDeviceNotFound},
        {"RMCP+, no transport", interfaceRmcpPlus, false, false, rcGetVersionFailed},
    };
    for (const Case& c : cases) {
        TCapturedConsole console;
        // Fresh objects in each pass, so that the request counts and the slept time start again
        // from zero.
        TBmcObjects objects(c.interfaceKind, c.withTransport);
        // Two retries after the first attempt make the three requests expected below.
        gFirmwareUpdater->Timings().IPMICommandRetry = 2;
        RefreshCommandChannel();
        if (c.answersWithError) objects.Bmc().Answer(SelectorFirmware, FirmwareAnswer, 0xC0);
        EXPECT_EQ(gTargetDevices->SearchDevices(), c.result) << c.name;
        EXPECT_EQ(gTargetDevices->GetDevice(0)->state, DeviceAbsent) << c.name;
        if (c.withTransport) {
            EXPECT_EQ(objects.Bmc().Asked(SelectorFirmware), 3) << c.name;
            EXPECT_EQ(objects.Bmc().Asked(SelectorBoot), 0) << c.name;
            EXPECT_EQ(objects.clock.TotalSleptMilliseconds(), 600u) << c.name;
        }
    }
}

TEST(DeviceSearch, RevisionsShowTheChosenImageBesideTheDevice)
{
    TCapturedConsole console;
    TBmcObjects objects;
    objects.Bmc().Answer(SelectorFirmware, FirmwareAnswer);
    ASSERT_EQ(gTargetDevices->SearchDevices(), rcSuccess);
    // Drops the search progress text, so the checks below see only the table.
    console.Clear();

    // No validation ran yet: the image side is unknown.
    gFirmwareImage->ShowRevisions(gTargetDevices->GetDevice(0));
    const std::string output = console.Output();
    EXPECT_NE(output.find(" Velmora ............ Firmware Version            3.7          N/A"), std::string::npos)
        << output;
    EXPECT_NE(output.find("Firmware Revision           258          N/A"), std::string::npos) << output;
    // No boot loader answer was set, so the device has no boot versions, and without an image
    // record neither side calls for these rows.
    EXPECT_EQ(output.find("Bootloader"), std::string::npos) << output;
    EXPECT_EQ(gFirmwareImage->GetCurrentRecord(), nullptr);
}
