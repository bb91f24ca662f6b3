// Comparing the BMC's versions with an image's, and the update permission of
// every policy, with the downgrade question answered on standard input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "support/CapturedConsole.h"
#include "update/TTargetDevices.h"

namespace {

// One set of version numbers that DeviceWith and ImageWith turn into either kind of record, so a
// case can state both sides in the same notation.
struct TVersions {
    uint8_t major, minor;
    // Held as one number and split into two bytes by the builders, which lets a case cross the
    // byte border, such as 255 against 256.
    uint16_t revision;
    // Sets only the hasBootVersions flag. The boot bytes are copied either way, so a case can
    // carry bytes that the flag declares invalid.
    bool boot;
    uint8_t bootMajor[4];
    uint8_t bootMinor[4];
};

TDeviceRecord DeviceWith(const TVersions& v)
{
    TDeviceRecord device;
    // CheckUpdatePermission answers rcBadData for a device that is only found or absent, so the
    // permission tests need this state to get as far as the comparison.
    device.state = ImageMatched;
    device.fwMajor = v.major;
    device.fwMinor = v.minor;
    // For revision 258 (0x0102) the high byte is 1 and the low byte is 2.
    device.fwRevisionHigh = static_cast<uint8_t>(v.revision >> 8);
    device.fwRevisionLow = static_cast<uint8_t>(v.revision & 0xFF);
    device.hasBootVersions = v.boot ? 1 : 0;
    memcpy(device.bootMajorVersion, v.bootMajor, 4);
    memcpy(device.bootMinorVersion, v.bootMinor, 4);
    return device;
}

TImageRecord ImageWith(const TVersions& v)
{
    TImageRecord image;
    // Marks the version fields as filled in, as they would be after the header of an image file
    // was read.
    image.headerRead = 1;
    image.fwMajor = v.major;
    image.fwMinor = v.minor;
    image.fwRevisionHigh = static_cast<uint8_t>(v.revision >> 8);
    image.fwRevisionLow = static_cast<uint8_t>(v.revision & 0xFF);
    image.hasBootVersions = v.boot ? 1 : 0;
    memcpy(image.bootMajorVersion, v.bootMajor, 4);
    memcpy(image.bootMinorVersion, v.bootMinor, 4);
    return image;
}

// The empty braces fill the boot arrays with zeros; with the flag false they play no part in the
// comparison.
const TVersions V123 = {1, 2, 3, false, {}, {}};

struct TComparisonCase {
    const char* name;
    TVersions device;
    TVersions image;
    TResult comparison; // 63 same, 64 image older, 65 image newer
};

// The first difference decides, in the order firmware major, minor, revision, boot major, boot
// minor. So 2.0.0 on the BMC beats 1.9.9 in the image, and revision 0x0200 beats 0x01FF although
// its low byte is smaller. Boot versions count only when both sides have them, and only their
// first three bytes do, byte 0 weighing most: {1, 0, 5, 1} and {1, 0, 5, 9} are the same version.
const TComparisonCase ComparisonCases[] = {
    {"same, no boot loaders", V123, V123, rcSameVersion},
    {"image major newer", {1, 2, 3, false, {}, {}}, {2, 0, 0, false, {}, {}}, rcImageNewer},
    {"image major older despite higher minor", {2, 0, 0, false, {}, {}}, {1, 9, 9, false, {}, {}}, rcImageOlder},
    {"image minor older", {1, 3, 0, false, {}, {}}, {1, 2, 900, false, {}, {}}, rcImageOlder},
    {"revision 256 on the BMC, 255 in the image", {1, 2, 256, false, {}, {}}, {1, 2, 255, false, {}, {}}, rcImageOlder},
    {"revision high byte decides", {1, 2, 0x01FF, false, {}, {}}, {1, 2, 0x0200, false, {}, {}}, rcImageNewer},
    {"boot major 1.0.5 on the BMC, 1.0.6 in the image",
     {1, 2, 3, true, {1, 0, 5, 0}, {0, 0, 0, 0}},
     {1, 2, 3, true, {1, 0, 6, 0}, {0, 0, 0, 0}},
     rcImageNewer},
    {"boot major older in the image",
     {1, 2, 3, true, {1, 1, 0, 0}, {}},
     {1, 2, 3, true, {1, 0, 0xFF, 0}, {}},
     rcImageOlder},
    {"boot minor decides when majors equal",
     {1, 2, 3, true, {1, 0, 0, 0}, {0, 2, 0, 0}},
     {1, 2, 3, true, {1, 0, 0, 0}, {0, 1, 9, 0}},
     rcImageOlder},
    {"boot byte 0 is most significant",
     {1, 2, 3, true, {1, 0xFF, 0xFF, 0}, {}},
     {1, 2, 3, true, {2, 0, 0, 0}, {}},
     rcImageNewer},
    {"only the fourth boot byte differs",
     {1, 2, 3, true, {1, 0, 5, 1}, {0, 0, 1, 1}},
     {1, 2, 3, true, {1, 0, 5, 9}, {0, 0, 1, 9}},
     rcSameVersion},
    {"BMC has boot loaders, image none",
     {1, 2, 3, true, {9, 9, 9, 0}, {}},
     {1, 2, 3, false, {1, 0, 0, 0}, {}},
     rcSameVersion},
    {"image has boot loaders, BMC none", {1, 2, 3, false, {}, {}}, {1, 2, 3, true, {1, 0, 0, 0}, {}}, rcSameVersion},
    {"firmware decides before boot loaders",
     {1, 2, 4, true, {0, 0, 0, 0}, {}},
     {1, 2, 3, true, {9, 0, 0, 0}, {}},
     rcImageOlder},
};

} // namespace

TEST(VersionCheck, ComparisonsOfFirmwareAndBootLoaderVersions)
{
    TTargetDevices devices;
    for (const TComparisonCase& c : ComparisonCases) {
        const TDeviceRecord device = DeviceWith(c.device);
        const TImageRecord image = ImageWith(c.image);
        EXPECT_EQ(devices.CompareVersions(&device, &image), c.comparison) << c.name;
        // The two yes/no methods must agree with CompareVersions. When the image is newer, both
        // answer false.
        EXPECT_EQ(devices.IsSameVersion(&device, &image), c.comparison == rcSameVersion) << c.name;
        EXPECT_EQ(devices.IsDeviceNewer(&device, &image), c.comparison == rcImageOlder) << c.name;
    }
}

TEST(VersionCheck, MissingRecordsAreReported)
{
    TCapturedConsole console;
    ASSERT_EQ(CreateMessenger(), rcSuccess);
    // The error texts compared at the end are collected in debug mode.
    gMessenger->SetMode(modeDebug);
    TTargetDevices devices;
    const TDeviceRecord device = DeviceWith(V123);
    const TImageRecord image = ImageWith(V123);
    // CheckUpdatePermission takes records it may write to, so the const ones cannot be passed.
    TDeviceRecord mutableDevice = device;
    TImageRecord mutableImage = image;
    // False here means that nothing could be compared, not that the versions differ;
    // CompareVersions tells the two apart by returning rcFailed.
    EXPECT_FALSE(devices.IsSameVersion(nullptr, &image));
    EXPECT_FALSE(devices.IsDeviceNewer(&device, nullptr));
    EXPECT_EQ(devices.CompareVersions(nullptr, &image), rcFailed);
    // Without an image there is nothing to ask about: the method reports the error and answers no
    // instead of printing the question.
    EXPECT_FALSE(devices.AskDowngrade(&device, nullptr));
    EXPECT_EQ(devices.CheckUpdatePermission(nullptr, &mutableImage), rcFailed);
    EXPECT_EQ(devices.CheckUpdatePermission(&mutableDevice, nullptr), rcFailed);
    // One message per call above, in call order. The part in brackets names the missing record:
    // the device buffer or the image data.
    const std::string expected =
        "\n   Error on checking if target device has the same firmware version as image file (target device buffer "
        "error). \n"
        "\n   Error on checking if target device has newer firmware version than image file (firmware image data "
        "buffer error). \n"
        "\n   Error on comparing firmware version (target device buffer error). \n"
        "\n   Error on asking user if want to do firmware update (firmware image data buffer error). \n"
        "\n   Error on checking firmware update permission (target device buffer error). \n"
        "\n   Error on checking firmware update permission (firmware image data buffer error). \n";
    EXPECT_EQ(console.Output(), expected);
    (void)DestroyMessenger();
}

TEST(UpdatePermission, EveryPolicyAndComparison)
{
    const TVersions older = {1, 0, 0, false, {}, {}};
    const TVersions newer = {3, 0, 0, false, {}, {}};
    const TVersions device = {2, 1, 258, false, {}, {}};
    const char* const question = "   Downgrade Velmora from 2.1.258 to 1.0.0 (Y/N)?";
    struct Case {
        const char* name;
        int32_t policy;
        TVersions image;
        const char* input;
        TResult result;
        int questions;
    };
    const Case cases[] = {
        {"normal, same", PolicyNormal, device, "", rcSameVersion, 0},
        {"normal, newer", PolicyNormal, newer, "", rcSuccess, 0},
        {"normal, older, y", PolicyNormal, older, "y\n", rcSuccess, 1},
        {"normal, older, Y", PolicyNormal, older, "Y\n", rcSuccess, 1},
        {"normal, older, n", PolicyNormal, older, "n\n", rcImageOlder, 1},
        {"normal, older, yes then Y", PolicyNormal, older, "yes\nY\n", rcSuccess, 2},
        {"normal, older, empty line then N", PolicyNormal, older, "\nN\n", rcImageOlder, 2},
        {"normal, older, end of input", PolicyNormal, older, "", rcImageOlder, 1},
        {"normal, older, yes then end of input", PolicyNormal, older, "yes\n", rcImageOlder, 2},
        {"downgrade only, same", PolicyDowngradeOnly, device, "", rcSameVersion, 0},
        {"downgrade only, older", PolicyDowngradeOnly, older, "", rcSuccess, 0},
        {"downgrade only, newer", PolicyDowngradeOnly, newer, "", rcImageNewer, 0},
        {"quiet, same", PolicyQuiet, device, "", rcSameVersion, 0},
        {"quiet, older", PolicyQuiet, older, "y\n", rcImageOlder, 0},
        {"quiet, newer", PolicyQuiet, newer, "", rcSuccess, 0},
        {"force, same", PolicyForce, device, "", rcSuccess, 0},
        {"force, older", PolicyForce, older, "", rcSuccess, 0},
    };
    for (const Case& c : cases) {
        TCapturedConsole console(c.input);
        ASSERT_EQ(CreateMessenger(), rcSuccess);
        TConfiguration settings;
        settings.SetUpdatePolicy(c.policy);
        TTargetDevices devices;
        devices.UseSettings(&settings);
        TDeviceRecord deviceRecord = DeviceWith(device);
        TImageRecord imageRecord = ImageWith(c.image);
        EXPECT_EQ(devices.CheckUpdatePermission(&deviceRecord, &imageRecord), c.result) << c.name;
        std::string expected;
        for (int asked = 0; asked < c.questions; ++asked) expected += question;
        if (c.policy == PolicyForce) expected = "\r   Force Velmora firmware update ...\n";
        EXPECT_EQ(console.Output(), expected) << c.name;
        (void)DestroyMessenger();
    }
}

TEST(UpdatePermission, NeedsAnImageMatchedToTheDevice)
{
    TCapturedConsole console;
    ASSERT_EQ(CreateMessenger(), rcSuccess);
    TConfiguration settings;
    TTargetDevices devices;
    devices.UseSettings(&settings);
    for (int32_t policy : {PolicyNormal, PolicyForce, PolicyDowngradeOnly, PolicyQuiet}) {
        settings.SetUpdatePolicy(policy);
        for (int32_t state : {DeviceAbsent, DeviceFound}) {
            TDeviceRecord device = DeviceWith(V123);
            device.state = state;
            TImageRecord image = ImageWith({0, 1, 0, false, {}, {}});
            EXPECT_EQ(devices.CheckUpdatePermission(&device, &image), rcBadData) << policy << " " << state;
        }
    }
    EXPECT_EQ(console.Output(), "");
    (void)DestroyMessenger();
}

TEST(UpdatePermission, RevisionAndQuietModesAnswerNoWithoutAsking)
{
    for (int mode : {modeQuiet, modeRevision, modeRevisionDebug}) {
        // A waiting "y" would turn the refusal into a permission if the question were still asked.
        TCapturedConsole console("y\n");
        ASSERT_EQ(CreateMessenger(), rcSuccess);
        gMessenger->SetMode(mode);
        TTargetDevices devices;
        TDeviceRecord device = DeviceWith({5, 0, 0, false, {}, {}});
        TImageRecord image = ImageWith(V123);
        EXPECT_EQ(devices.CheckUpdatePermission(&device, &image), rcImageOlder) << mode;
        // Looks only for the question, which leaves other output of these modes out of the check.
        EXPECT_EQ(console.Output().find("Downgrade"), std::string::npos) << mode;
        (void)DestroyMessenger();
    }
}

TEST(MatchImageType, ChoosesTheLastValidatedRecord)
{
    TCapturedConsole console;
    ASSERT_EQ(CreateMessenger(), rcSuccess);
    gMessenger->SetMode(modeDebug);
    TTargetDevices devices;
    TImageRecord images[2];
    // The %d must come out unchanged, which shows that the file name is printed as text and not
    // used as a format.
    images[0].fileName = "first%d.bin";
    images[0].imageType = 0x1A;
    images[1].fileName = "second.bin";
    images[1].imageType = 2;

    TDeviceRecord device;
    device.state = DeviceFound;
    EXPECT_EQ(devices.MatchImageType(&device, images, 2), rcSuccess);
    EXPECT_EQ(device.state, ImageMatched);
    // Each image that is looked at overwrites the index, so of records 0 and 1 the last one stays.
    // The output below names both, which shows that the loop does not stop at the first.
    EXPECT_EQ(device.imageIndex, 1);
    EXPECT_EQ(console.Output(), "   Process device : \n   The image type of first%d.bin is 0x1A \n"
                                "\n   The image type of second.bin is 0x2 \n");

    struct Case {
        int32_t state;
        bool withDevice;
        bool withImages;
        uint8_t count;
        TResult result;
        const char* output;
    };
    // The heading is printed before the checks, so it appears in each failure. Missing buffers add
    // an error line, with rcDeviceNotFound for the device and rcBadData for the images; an absent
    // device or a count of 0 returns rcDeviceNotFound without one.
    const Case failures[] = {
        {DeviceFound, false, true, 1, rcDeviceNotFound,
         "   Process device : \n   Error on comparing image type (target device buffer error). \n"},
        {DeviceFound, true, false, 1, rcBadData,
         "   Process device : \n   Error on comparing image type (firmware image data buffer error). \n"},
        {DeviceAbsent, true, true, 1, rcDeviceNotFound, "   Process device : "},
        {DeviceFound, true, true, 0, rcDeviceNotFound, "   Process device : "},
    };
    for (const Case& c : failures) {
        console.Clear();
        TDeviceRecord other;
        other.state = c.state;
        EXPECT_EQ(devices.MatchImageType(c.withDevice ? &other : nullptr, c.withImages ? images : nullptr, c.count),
                  c.result);
        // A failed match must leave the state as it was, so that the device is not taken for one
        // with an image.
        EXPECT_EQ(other.state, c.state);
        EXPECT_EQ(console.Output(), c.output);
    }
    (void)DestroyMessenger();
}
