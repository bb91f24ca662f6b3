// The three version tables, compared character for character: N/A cells for
// unknown records, the boot loader rows, dotted and undotted name cells, and
// the error lines of the after-update and device tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "output/VersionTables.h"
#include "support/CapturedConsole.h"
#include "update/TTargetDevices.h"

namespace {

// Fills up with spaces but does not cut: a text longer than the column pushes the following
// columns to the right, as the tables do with a long device name.
std::string Pad(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Builds a line of the revision table: an indent of 3 and columns of 22, 28, 13 and 13 characters,
// 79 in all before the line end. The trailing spaces belong to the comparison.
std::string Row4(const std::string& a, const std::string& b, const std::string& c, const std::string& d)
{
    return "   " + Pad(a, 22) + Pad(b, 28) + Pad(c, 13) + Pad(d, 13) + "\n";
}

// A line of the after-update table, with columns for label, device and image: 3 + 28 + 16 + 14 =
// 61 characters.
std::string Row3(const std::string& a, const std::string& b, const std::string& c)
{
    return "   " + Pad(a, 28) + Pad(b, 16) + Pad(c, 14) + "\n";
}

// A line of the device table, which has the label and device columns of Row3 but no image column.
std::string Row2(const std::string& a, const std::string& b)
{
    return "   " + Pad(a, 28) + Pad(b, 16) + "\n";
}

// Sets no name; the "Velmora" in the expected tables is what a new record already holds.
TDeviceRecord Device(bool withBoot)
{
    TDeviceRecord device;
    device.state = DeviceFound;
    device.fwMajor = 2;
    device.fwMinor = 5;
    device.fwRevisionHigh = 1;
    device.fwRevisionLow = 44; // 300
    if (withBoot) {
        device.hasBootVersions = 1;
        // Shown as 1.A.1F: hexadecimal without leading zeros, and without the fourth byte 0x77.
        const uint8_t major[4] = {0x01, 0x0A, 0x1F, 0x77};
        const uint8_t minor[4] = {0x00, 0x00, 0x03, 0x00};
        memcpy(device.bootMajorVersion, major, 4);
        memcpy(device.bootMinorVersion, minor, 4);
    }
    return device;
}

TImageRecord Image(bool withBoot)
{
    TImageRecord image;
    image.headerRead = 1;
    image.fwMajor = 10;
    image.fwMinor = 0;
    image.fwRevisionHigh = 0;
    image.fwRevisionLow = 7;
    if (withBoot) {
        image.hasBootVersions = 1;
        // The other boot bytes keep the zeros of a new record, which gives 2.0.0 here and 0.B.0
        // for the minor version.
        image.bootMajorVersion[0] = 2;
        image.bootMinorVersion[1] = 0xB;
    }
    return image;
}

// The console is a member, so it captures before SetUp creates the messenger and is released only
// after TearDown has destroyed it.
class VersionTables : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateMessenger(), rcSuccess); }
    void TearDown() override { (void)DestroyMessenger(); }
    TCapturedConsole console;
};

// Exactly 22 characters, the width of the first column, so Pad adds nothing to it.
const std::string DottedVelmora = " Velmora ............ ";

} // namespace

TEST_F(VersionTables, RevisionTableCells)
{
    const std::string heading = "   Firmware Version      " + std::string(28, ' ') + "Current      Image        \n";
    // Ties Row4 to a heading written out by hand. Without this, a wrong width in the helper would
    // be blamed on the table.
    ASSERT_EQ(heading, Row4("Firmware Version", "", "Current", "Image"));
    struct Case {
        const char* name;
        bool deviceKnown;
        bool deviceBoot;
        int image; // 0 none, 1 read, 2 present but unread
        bool imageBoot;
        // The rows between the heading and the closing blank line.
        std::string body;
    };
    // The two firmware rows appear even when nothing is known. The two boot loader rows appear
    // together as soon as one side has the flag, and the side without it shows "N/A" there.
    const Case cases[] = {
        {"both known with boot loaders", true, true, 1, true,
         Row4(DottedVelmora, "Firmware Version", "2.5", "10.0") + Row4("", "Firmware Revision", "300", "7") +
             Row4("", "Bootloader Major Version", "1.A.1F", "2.0.0") +
             Row4("", "Bootloader Minor Version", "0.0.3", "0.B.0")},
        // The boot loader rows follow the flags even of a side that is not
        // known; its cells stay "N/A".
        {"device absent", false, true, 1, false,
         Row4(DottedVelmora, "Firmware Version", "N/A", "10.0") + Row4("", "Firmware Revision", "N/A", "7") +
             Row4("", "Bootloader Major Version", "N/A", "N/A") + Row4("", "Bootloader Minor Version", "N/A", "N/A")},
        {"device absent without boot loaders", false, false, 1, false,
         Row4(DottedVelmora, "Firmware Version", "N/A", "10.0") + Row4("", "Firmware Revision", "N/A", "7")},
        {"no image record", true, false, 0, false,
         Row4(DottedVelmora, "Firmware Version", "2.5", "N/A") + Row4("", "Firmware Revision", "300", "N/A")},
        {"image not read", true, false, 2, true,
         Row4(DottedVelmora, "Firmware Version", "2.5", "N/A") + Row4("", "Firmware Revision", "300", "N/A") +
             Row4("", "Bootloader Major Version", "N/A", "N/A") + Row4("", "Bootloader Minor Version", "N/A", "N/A")},
        {"image not read without boot loaders", true, false, 2, false,
         Row4(DottedVelmora, "Firmware Version", "2.5", "N/A") + Row4("", "Firmware Revision", "300", "N/A")},
        {"only the image has boot loaders", true, false, 1, true,
         Row4(DottedVelmora, "Firmware Version", "2.5", "10.0") + Row4("", "Firmware Revision", "300", "7") +
             Row4("", "Bootloader Major Version", "N/A", "2.0.0") +
             Row4("", "Bootloader Minor Version", "N/A", "0.B.0")},
        {"only the device has boot loaders", true, true, 1, false,
         Row4(DottedVelmora, "Firmware Version", "2.5", "10.0") + Row4("", "Firmware Revision", "300", "7") +
             Row4("", "Bootloader Major Version", "1.A.1F", "N/A") +
             Row4("", "Bootloader Minor Version", "0.0.3", "N/A")},
        {"nothing known", false, false, 0, false,
         Row4(DottedVelmora, "Firmware Version", "N/A", "N/A") + Row4("", "Firmware Revision", "N/A", "N/A")},
    };
    for (const Case& c : cases) {
        console.Clear();
        TDeviceRecord device = Device(c.deviceBoot);
        // The record still holds 2.5 and revision 300, so an "N/A" can only come from the state.
        if (!c.deviceKnown) device.state = DeviceAbsent;
        TImageRecord image = Image(c.imageBoot);
        // Likewise the versions stay in the image record; the cleared headerRead alone hides them.
        if (c.image == 2) image.headerRead = 0;
        ShowRevisionTable(&device, c.image == 0 ? nullptr : &image);
        EXPECT_EQ(console.Output(), "\n" + heading + c.body + "\n") << c.name;
    }
}

TEST_F(VersionTables, NameCellIsDottedToItsWidth)
{
    struct Case {
        const char* name;
        std::string cell;
    };
    // The cell is a space, the name, a space, the dots and a space, which leaves 19 minus the name
    // length for dots: 12 for "Velmora", 18 for "B", 1 for 18 characters. At 19 no dot is left and
    // the two spaces meet; a name of 25 makes the cell 28 wide and shifts its row by 6.
    const Case cases[] = {
        {"Velmora", " Velmora ............ "},
        {"B", " B " + std::string(18, '.') + " "},
        {"EighteenCharacters", " EighteenCharacters . "},
        {"NineteenCharacters!", " NineteenCharacters!  "},
        {"a name of twenty-five chr", " a name of twenty-five chr  "},
    };
    for (const Case& c : cases) {
        console.Clear();
        TDeviceRecord device = Device(false);
        snprintf(device.name, sizeof device.name, "%s", c.name);
        ShowRevisionTable(&device, nullptr);
        const std::string expected = Row4(c.cell, "Firmware Version", "2.5", "N/A");
        // Searches for the one row, since the heading and the other rows do not depend on the
        // name.
        EXPECT_NE(console.Output().find(expected), std::string::npos) << c.name << "\n" << console.Output();
    }
}

TEST_F(VersionTables, RevisionTableGoesQuietWithTheMessenger)
{
    gMessenger->SetMode(modeQuiet);
    TDeviceRecord device = Device(true);
    ShowRevisionTable(&device, nullptr);
    EXPECT_EQ(console.Output(), "");
}

TEST_F(VersionTables, AfterUpdateTable)
{
    const std::string heading = Row3("", "Velmora", "Image");
    // Checks the widths of Row3 against literal text before the cases rely on them.
    ASSERT_EQ(heading, "   " + std::string(28, ' ') + "Velmora         Image         \n");
    const TDeviceRecord withBoot = Device(true);
    const TDeviceRecord withoutBoot = Device(false);
    const TImageRecord imageWithBoot = Image(true);
    TImageRecord imageUnread = Image(false);
    imageUnread.headerRead = 0; // not looked at by this table
    const std::string noDevice = "\n   Error on BMC info for output firmware revision. \n";
    const std::string noImage = "\n   Error on Image header for output firmware revision. \n";
    struct Case {
        const char* name;
        const TDeviceRecord* device;
        const TImageRecord* image;
        std::string expected;
    };
    // Here the device flag alone decides about the boot loader rows: an image without boot
    // versions gets "N/A" cells, but a device without them drops the rows even if the image has
    // some. A missing record gives an error line in place of the table, and both are checked, so
    // two missing records give two lines.
    const Case cases[] = {
        {"both with boot loaders", &withBoot, &imageWithBoot,
         heading + Row3("Firmware Version", "2.5", "10.0") + Row3("Firmware Revision", "300", "7") +
             Row3("Bootloader Major Version", "1.A.1F", "2.0.0") + Row3("Bootloader Minor Version", "0.0.3", "0.B.0")},
        {"image without boot loaders", &withBoot, &imageUnread,
         heading + Row3("Firmware Version", "2.5", "10.0") + Row3("Firmware Revision", "300", "7") +
             Row3("Bootloader Major Version", "1.A.1F", "N/A") + Row3("Bootloader Minor Version", "0.0.3", "N/A")},
        {"device without boot loaders", &withoutBoot, &imageWithBoot,
         heading + Row3("Firmware Version", "2.5", "10.0") + Row3("Firmware Revision", "300", "7")},
        {"no device", nullptr, &imageWithBoot, noDevice},
        {"no image", &withBoot, nullptr, noImage},
        {"neither", nullptr, nullptr, noDevice + noImage},
    };
    for (const Case& c : cases) {
        console.Clear();
        ShowUpdateVersionTable(c.device, c.image);
        EXPECT_EQ(console.Output(), c.expected) << c.name;
    }
}

TEST_F(VersionTables, DeviceTable)
{
    const TDeviceRecord withBoot = Device(true);
    const TDeviceRecord withoutBoot = Device(false);
    const std::string heading = Row2("", "Velmora");
    struct Case {
        const TDeviceRecord* device;
        std::string expected;
    };
    // The boot loader rows again follow the device flag, and a null device gives the same error
    // line as in the after-update table, without a heading.
    const Case cases[] = {
        {&withBoot, heading + Row2("Firmware Version", "2.5") + Row2("Firmware Revision", "300") +
                        Row2("Bootloader Major Version", "1.A.1F") + Row2("Bootloader Minor Version", "0.0.3")},
        {&withoutBoot, heading + Row2("Firmware Version", "2.5") + Row2("Firmware Revision", "300")},
        {nullptr, "\n   Error on BMC info for output firmware revision. \n"},
    };
    for (const Case& c : cases) {
        console.Clear();
        ShowDeviceVersionTable(c.device);
        EXPECT_EQ(console.Output(), c.expected);
    }
}

TEST(BootVersionText, FormatsTheFirstThreeBytesInHex)
{
    struct Case {
        uint8_t bytes[4];
        const char* text;
    };
    // Letters are upper case and single digits are not padded. The fourth bytes 0xFF and 9 leave
    // no trace in the text.
    const Case cases[] = {
        {{0x01, 0x0A, 0x1F, 0xFF}, "1.A.1F"}, {{0, 0, 0, 9}, "0.0.0"}, {{0xFF, 0x10, 0xAB, 0}, "FF.10.AB"}};
    for (const Case& c : cases) {
        // The old content makes a call that writes nothing fail the comparison.
        char text[16] = "unchanged";
        FormatBootVersion(text, sizeof text, c.bytes);
        EXPECT_STREQ(text, c.text);
    }
    // Room for three characters and the terminator, so "FF.10.AB" must be cut to "FF." and still
    // end properly.
    char small[4] = "xyz";
    FormatBootVersion(small, sizeof small, cases[2].bytes);
    EXPECT_STREQ(small, "FF.");
    FormatBootVersion(nullptr, 16, cases[0].bytes); // nothing happens
}
