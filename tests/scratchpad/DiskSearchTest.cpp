// The scratchpad search over machines laid out in test folders: the label
// without case, the size against the smallest size the update asked for, the
// USB disk and floppy paths, the first matching disk in order, the messages,
// and the identifiers taken from mounted-device texts.
#include <gtest/gtest.h>

#include <functional>

#include "ScratchpadFixture.h"

namespace {

// Builds small machines as folders of system files, lets the scratchpad search run over them, and
// compares return codes, stored drive values and exact console text. A test describes a disk with
// UsbDisk, changes what it needs and calls AddDisk, which returns the mount path that serves as
// the drive name. Then come OpenWmi, SetMinimumSize and a search. FindUsbDisk prints a heading
// before it looks, while SearchDisk starts straight with the first disk. The fixture's watched
// provider can alter drive answers or fail a step. Two tests need no machine: they check the size
// arithmetic and the identifier parser on their own.
const uint32_t MinimumSize = 4 * 1048576;
const TResult NotFound = rcScratchpadNotFound;

// Counts matches that do not overlap, as each search starts after the last match: "aa" in "aaaa"
// gives 2. The text must not be empty, because the position moves on by its length.
size_t CountOf(const std::string& haystack, const std::string& text)
{
    size_t count = 0;
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + text.size())) ++count;
    return count;
}

} // namespace

TEST(ScratchpadMinimum, BothFormsOfTheReservedSize)
{
    struct TCase {
        uint32_t fileSize;
        bool kilobyteForm;
        uint32_t expected;
    };
    // The two forms leave different room above the file. A file of 3 MB gives sizeKB 3072 + 100 =
    // 3172, so 3248128 bytes, and sizeMB 3 + 1 = 4, so 4194304 bytes. The megabyte form adds one
    // even when the size is already a whole number of megabytes.
    const TCase cases[] = {
        {3 * 1048576, true, (3072 + 100) * 1024},
        {3 * 1048576, false, 4 * 1048576},
        {1000, true, 100 * 1024},
        {1000, false, 1048576},
        {255 * 1048576, false, 0}, // sizeMB keeps 8 bits: 256 wraps to 0
    };
    for (const TCase& row : cases) {
        TScratchpadSize size;
        // The cast keeps the low 8 bits, so files of 255 MB and more no longer give a true minimum
        // in this form; at 255 MB it is 0.
        size.sizeMB = static_cast<uint8_t>((row.fileSize >> 20) + 1);
        // The kilobyte count drops any part of a kilobyte: 1000 bytes count as 0, which leaves
        // just the 100 added.
        size.sizeKB = (row.fileSize >> 10) + 100;
        EXPECT_EQ(ScratchpadMinimumBytes(size, row.kilobyteForm), row.expected) << row.fileSize;
    }
}

TEST(ScratchpadSearch, EachTestOfOneDisk)
{
    struct TCase {
        const char* name;
        std::function<void(TFixtureDisk&)> change;
        std::function<void(TDiskDrive&)> rewrite; // what the provider answers instead
        TResult expected;
        const char* line; // printed for the disk
        uint32_t totalSectors;
    };
    const auto same = [](TFixtureDisk&) {};
    // 4194304 bytes are 8192 sectors, and the 64 sectors in front of the partition make 8256 for
    // the whole disk. Taking one sector away leaves a partition of 8191 * 512 = 4193792 bytes,
    // just below the minimum. The size test thus looks at the partition, while the stored total is
    // that of the drive.
    const TCase cases[] = {
        {"label in capitals", [](TFixtureDisk& d) { d.label = "SCRTCH"; }, nullptr, rcSuccess, "is matched\n", 8256},
        {"longer label", [](TFixtureDisk& d) { d.label = "scrtch2"; }, nullptr, NotFound, "is not matched\n", 0},
        {"no label", [](TFixtureDisk& d) { d.labelSource = TLabelSource::none; }, nullptr, NotFound, "is not matched\n",
         0},
        {"size equal to the minimum", same, nullptr, rcSuccess, "is matched\n", 8256},
        {"one sector short", [](TFixtureDisk& d) { d.sectors -= 1; }, nullptr, NotFound, "is not matched\n", 0},
        {"not on USB", [](TFixtureDisk& d) { d.bus = TFixtureBus::ata; }, nullptr, NotFound, "is not a USB device.\n",
         0},
        {"usb in lower case", same, [](TDiskDrive& d) { d.interfaceType.value = "usb"; }, NotFound,
         "is not a USB device.\n", 0},
        {"unreadable drive properties", same, [](TDiskDrive& d) { d.bytesPerSector.result = instrumentFailed; },
         NotFound, "is not a USB device.\n", 0},
        {"floppy type",
         [](TFixtureDisk& d) {
             // A floppy-type device is used whole, so both settings go together. It is matched
             // with 0 sectors because the floppy path takes no geometry.
             d.floppyType = true;
             d.partitioned = false;
         },
         nullptr, rcSuccess, "is matched\n", 0},
        {"floppy type, usb in lower case",
         [](TFixtureDisk& d) {
             // The same rewrite makes an ordinary USB disk fail above. Here it changes nothing, as
             // the floppy path compares identifiers and does not depend on the interface type.
             d.floppyType = true;
             d.partitioned = false;
         },
         [](TDiskDrive& d) { d.interfaceType.value = "usb"; }, rcSuccess, "is matched\n", 0},
    };
    for (const TCase& row : cases) {
        TScratchpadFixture f;
        TFixtureDisk disk = UsbDisk("sdb", 16, MinimumSize);
        row.change(disk);
        // A whole disk has no partition table to take sectors away.
        if (!disk.partitioned) disk.sectors -= 64;
        const std::string mount = f.AddDisk(disk);
        // A row without a rewrite leaves this empty, and the provider's answers then pass through
        // as they are.
        f.watched->rewriteDrive = row.rewrite;
        ASSERT_EQ(f.Disk().OpenWmi(), 0u);
        f.Disk().SetMinimumSize(MinimumSize);
        EXPECT_EQ(f.Disk().FindUsbDisk(), row.expected) << row.name;
        const std::string out = f.Output();
        // The heading and the first disk line are searched as one text, so nothing may be printed
        // between them.
        EXPECT_NE(out.find("\n     Finding USB disk...\n     Checking Disk " + mount + "...\n"), std::string::npos)
            << row.name << out;
        EXPECT_NE(out.find("       Disk " + mount + " " + row.line), std::string::npos) << row.name << out;
        // The drive name is where the disk is mounted and the disk name is the device. Both stay
        // empty unless every test passed.
        EXPECT_EQ(f.Disk().DriveName(), row.expected == 0 ? mount : "") << row.name;
        EXPECT_EQ(f.Disk().DiskName(), row.expected == 0 ? "/dev/sdb" : "") << row.name;
        EXPECT_EQ(f.Disk().TotalSectors(), row.totalSectors) << row.name;
        EXPECT_EQ(f.Disk().BytesPerSector(), row.totalSectors ? 512u : 0u) << row.name;
    }
}

TEST(ScratchpadSearch, MessagesOfAMatchingUsbDisk)
{
    TScratchpadFixture f;
    const std::string mount = f.AddDisk(UsbDisk("sdb", 16, 5 * 1048576));
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(MinimumSize);
    ASSERT_EQ(f.Disk().SearchDisk(), 0u);
    // Compares the whole output, so a line added, dropped or moved fails the test. 5242880 bytes
    // are 10240 sectors, and 64 more in front of the partition give the 10304 shown. The device
    // lines come after the label and size lines, because the drive is asked about once those two
    // have passed.
    EXPECT_EQ(f.Output(),
              "     Checking Disk " + mount +
                  "...\n"
                  "       Expected volume name = scrtch, device volume name = scrtch\n"
                  "       Expected minimum size = 4194304 bytes; device size = 5242880 bytes\n"
                  "       Device Name      : /dev/sdb\n"
                  "       Interface Type   : USB\n"
                  "       PNP Device ID    : USBSTOR\\DISK&VEN_Velmora&PROD_Virtual_Disk&REV_1.00\\SER0001&0\n"
                  "       Total Sectors    : 10304\n"
                  "       Bytes Per Sector : 512\n"
                  "       Disk " +
                  mount + " is matched\n");
}

TEST(ScratchpadSearch, FirstMatchingDiskInOrderWins)
{
    TScratchpadFixture f;
    // One sector below the minimum, so the first disk is looked at and turned down before the
    // search reaches the one that fits.
    const std::string small = f.AddDisk(UsbDisk("sdb", 16, MinimumSize - 512));
    const std::string first = f.AddDisk(UsbDisk("sdc", 32, MinimumSize));
    const std::string second = f.AddDisk(UsbDisk("sdd", 48, MinimumSize));
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(MinimumSize);
    ASSERT_EQ(f.Disk().SearchDisk(), 0u);
    EXPECT_EQ(f.Disk().DriveName(), first);
    EXPECT_EQ(f.Disk().DiskName(), "/dev/sdc");
    EXPECT_NE(f.Output().find("       Disk " + small + " is not matched\n"), std::string::npos);
    EXPECT_EQ(f.Output().find("Checking Disk " + second), std::string::npos) << "later disks are not looked at";
}

TEST(ScratchpadSearch, NoLabelledDiskGivesOneLinePerDiskAnd55)
{
    TScratchpadFixture f;
    for (int i = 0; i < 3; ++i) {
        // Gives sdb, sdc and sdd. All are large enough and on USB, so the label alone turns them
        // down.
        TFixtureDisk disk = UsbDisk("sd" + std::string(1, static_cast<char>('b' + i)), 16 * (i + 1), MinimumSize);
        disk.label = "data" + std::to_string(i);
        f.AddDisk(disk);
    }
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(MinimumSize);
    EXPECT_EQ(f.Disk().SearchDisk(), rcScratchpadNotFound);
    // Equal counts of both lines show that each disk is looked at once and gets one verdict.
    EXPECT_EQ(CountOf(f.Output(), " is not matched\n"), 3u);
    EXPECT_EQ(CountOf(f.Output(), "     Checking Disk "), 3u);
}

TEST(ScratchpadSearch, FailuresOfTheProvider)
{
    {
        TScratchpadFixture f;
        ASSERT_EQ(f.Disk().OpenWmi(), 0u);
        // Set after OpenWmi has succeeded, so the listing itself is what fails. A failed listing
        // is kept apart from a list without a match: it returns rcComWmiFailed and not
        // rcScratchpadNotFound.
        f.watched->failListing = true;
        EXPECT_EQ(f.Disk().SearchDisk(), rcComWmiFailed);
        EXPECT_EQ(f.Output(), "");
    }
    {
        TScratchpadFixture f;
        f.AddDisk(UsbDisk("sdb", 16, MinimumSize));
        // A fitting disk is present, so the failure can only come from the missing OpenWmi call.
        EXPECT_EQ(f.Disk().SearchDisk(), rcComWmiFailed) << "not opened";
    }
}

TEST(ScratchpadSearch, MachineTextsReachConsoleAndLogEscaped)
{
    TScratchpadFixture f;
    TTemporaryFolder logFolder;
    const std::string log = logFolder.File("run.log");
    ASSERT_TRUE(gMessenger->SetLogFileName(log.c_str()));
    const char* argv[] = {"tarvikw32"};
    ASSERT_EQ(gMessenger->OpenLog(1, argv), rcSuccess);
    TFixtureDisk disk = UsbDisk("sdb", 16, MinimumSize);
    // The provider first decodes this to real ESC and BEL bytes, and the messenger then writes
    // them as \x1B and \x07. The capital B in the output shows that the text was decoded and
    // escaped anew, not just passed through.
    disk.label = "\\x1b]0;owned\\x07\\x1b[2J"; // udev's escapes of ESC and BEL
    // Octal 033 is 27, the same byte as hexadecimal 1B, so the two spellings meet in one output
    // form.
    disk.mountPoint = "/media/a\\033[1Ab";     // the mount table's escape of ESC
    disk.vendor = "Vel\033[31mmora";           // sysfs holds it raw
    f.AddDisk(disk);
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(MinimumSize);
    EXPECT_EQ(f.Disk().SearchDisk(), rcScratchpadNotFound);
    (void)DestroyMessenger();
    // The log is read only after the messenger has been destroyed, so that what it wrote is in the
    // file.
    const std::string logged = ReadTextFile(log);
    for (const std::string& text : {f.Output(), logged}) {
        // Covers both control bytes anywhere in the text, not just in the lines checked below.
        EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
        EXPECT_NE(text.find("     Checking Disk /media/a\\x1B[1Ab...\n"), std::string::npos) << text;
        EXPECT_NE(text.find("device volume name = \\x1B]0;owned\\x07\\x1B[2J\n"), std::string::npos) << text;
        EXPECT_NE(text.find("       Disk /media/a\\x1B[1Ab is not matched\n"), std::string::npos) << text;
    }
}

TEST(ScratchpadSearch, DeviceIdentifiersKeepTheirSeparatorsButNotTheirControlBytes)
{
    TScratchpadFixture f;
    TFixtureDisk disk = UsbDisk("sdb", 16, MinimumSize);
    // The label still fits here, so the search reaches the line with the device identifier, which
    // a disk turned down by its label never prints.
    disk.vendor = "Vel\033[31mmora";
    f.AddDisk(disk);
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(MinimumSize);
    EXPECT_EQ(f.Disk().SearchDisk(), rcSuccess);
    // The backslashes that part the identifier stay single, while the ESC byte becomes \x1B. The
    // two can look alike in the output, so the text is not meant to be turned back.
    EXPECT_NE(f.Output().find("       PNP Device ID    : USBSTOR\\DISK&VEN_Vel\\x1B[31mmora&PROD_Virtual_Disk&REV_1.00"
                              "\\SER0001&0\n"),
              std::string::npos)
        << f.Output();
}

TEST(ScratchpadSearch, ARecordThatCannotBeReadFailsTheSearchWithItsReason)
{
    TScratchpadFixture f;
    TFixtureDisk disk = UsbDisk("sdb", 16, MinimumSize);
    f.AddDisk(disk);
    // Written after AddDisk so that it replaces the fixture's valid size. Its 30 digits cannot
    // fit, as the largest 64-bit number has 20.
    f.machine.Write("sys/block/sdb/sdb1/size", "123456789012345678901234567890\n");
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(MinimumSize);
    // Starts as success, so the check after the call fails if no result was assigned. A number out
    // of range must come back as a code and not leave the search as an exception.
    TResult found = rcSuccess;
    EXPECT_NO_THROW(found = f.Disk().FindUsbDisk());
    EXPECT_EQ(found, rcComWmiFailed);
    EXPECT_NE(f.Output().find("       Disk search failed: " + f.root + "/sys/"), std::string::npos) << f.Output();
    EXPECT_NE(f.Output().find("/size holds no number of 64 bits\n"), std::string::npos) << f.Output();
    // The listing fails as a whole, so no disk is tested even if others could be read.
    EXPECT_EQ(f.Output().find("Checking Disk"), std::string::npos) << "no disk of a half-read machine is looked at";
}

TEST(ScratchpadSearch, DeviceIdentifierFromMountedDeviceText)
{
    struct TCase {
        std::string text;
        TResult expected;
        std::string identifier;
    };
    const TCase cases[] = {
        {"\\??\\USBSTOR#SFloppy&Ven_A&Prod_B#7&1&0#{guid}", 0, "USBSTOR\\SFloppy&Ven_A&Prod_B\\7&1&0"},
        {"\\??\\USBSTOR#SFloppy#7&1&0#", 0, "USBSTOR\\SFloppy\\7&1&0"}, // no "{": the last character goes too
        {"\\??\\#{x}", 0, ""},
        {"\\??\\", 53, "unchanged"},
    };
    for (const TCase& row : cases) {
        // A preset value shows whether the output was touched: on failure it must keep what the
        // caller had.
        std::string identifier = "unchanged";
        EXPECT_EQ(ExtractDeviceId(row.text, identifier), row.expected) << row.text;
        EXPECT_EQ(identifier, row.identifier) << row.text;
    }
}

TEST(ScratchpadSearch, ThisMachineHasNoScratchpad)
{
    TScratchpadFixture f;
    TNoMountSeam seam;
    // Replaces the fixture's provider with one that reads the real system from its root. The test
    // therefore needs a machine with no disk that would match.
    f.Disk().UseInstrumentation(std::make_unique<TSysfsInstrumentation>("/", seam));
    ASSERT_EQ(f.Disk().OpenWmi(), 0u);
    f.Disk().SetMinimumSize(MinimumSize);
    EXPECT_EQ(f.Disk().FindUsbDisk(), rcScratchpadNotFound) << f.Output();
    // The number of disks is unknown here, so the counts are compared with each other: each disk
    // looked at must end in one of the two refusals.
    EXPECT_EQ(CountOf(f.Output(), "     Checking Disk "),
              CountOf(f.Output(), " is not matched\n") + CountOf(f.Output(), " is not a USB device.\n"));
}

// A provider that cannot start says which COM or WMI step failed; the lines
// are printed once, as the provider composed them, and nothing stays open.
TEST(ScratchpadSearch, FailedOpenPrintsTheProvidersLines)
{
    TScratchpadFixture f;
    f.watched->failOpen = true;
    f.watched->openFailureLines = "\n   Initialize WMI Service failed\n";
    EXPECT_EQ(f.Disk().OpenWmi(), rcComWmiFailed);
    EXPECT_EQ(f.Output(), "\n   Initialize WMI Service failed\n");
    // Closing after a failed open has to be harmless and silent. Comparing the whole output again
    // shows that the failure lines were not printed a second time.
    f.Disk().CloseWmi();
    EXPECT_EQ(f.Output(), "\n   Initialize WMI Service failed\n");
}
