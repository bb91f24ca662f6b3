// The scratchpad search and copy against the described provider, on both
// builds: each test of one disk (label, size, USB disk drive, floppy-type
// drive), the copy into the folder of the disk found, the kinds the file
// leaves to the system's provider, and a description that cannot be read.
#include <gtest/gtest.h>

#include <functional>

#include "output/TMessenger.h"
#include "platform/DescribedInstrumentation.h"
#include "scratchpad/TScratchpadDisk.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"
#include "support/TestFiles.h"

namespace {

// Feeds the scratchpad code a machine written as text: helpers build lines of fields parted by
// "|", the fixture saves them to a file and installs a provider that reads it, and the tests check
// return codes, stored drive values and console text. The calls follow one order: install the
// provider, OpenWmi, SetMinimumSize, FindUsbDisk, then CopyImageToDisk where a copy is wanted, and
// CloseWmi. The scratchpad object is the global gScratchpadDisk, so each table row builds a new
// fixture instead of reusing what an earlier search found. One test puts a stub system provider
// behind the file and counts the questions that get through to it.
const uint32_t MinimumSize = 4 * 1048576;

const char* const Partition = "partition|E:|Disk #1, Partition #0\n";
// The first field after the kind repeats the partition name from the line above; that shared text
// is what ties the drive to E:. 8192 sectors of 512 bytes make 4194304 bytes, exactly MinimumSize.
const char* const UsbDrive = "disk-drive|Disk #1, Partition #0|\\\\.\\PHYSICALDRIVE1|"
                             "USBSTOR\\DISK&VEN_VELMORA&PROD_VIRTUAL_DISK&REV_1.00\\BMCSIM0001&0|USB|8192|512\n";
// The search turns this text into USBSTOR\SFloppy&Ven_Velmora&Prod_Virtual_Floppy\7&1&0 and looks
// for it among the floppy drives. The drive below spells its identifier in capitals, so the match
// has to ignore case.
const char* const FloppyMounted = "mounted-device|E:|\\??\\USBSTOR#SFloppy&Ven_Velmora&Prod_Virtual_Floppy#7&1&0#"
                                  "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}\n";
const char* const FloppyDrive = "floppy-drive|USB Floppy|USBSTOR\\SFLOPPY&VEN_VELMORA&PROD_VIRTUAL_FLOPPY\\7&1&0\n";

// The size is passed as text so that a row can also give "?", which makes the size unreadable.
std::string Disk(const std::string& size, const std::string& label)
{
    return "logical-disk|E:|" + size + "|" + label + "\n";
}

// A system provider that knows one disk F: and answers nothing else.
class TOneDiskSystem : public TInstrumentation {
public:
    uint32_t Open() override { return instrumentOk; }
    void Close() override {}
    uint32_t ListLogicalDisks(std::vector<TLogicalDisk>& disks) override
    {
        // The size equals the minimum and the label fits, so F: passes both tests and the search
        // goes on to ask for its partition and drive.
        TLogicalDisk disk;
        disk.deviceId.Set("F:");
        disk.size.Set(MinimumSize);
        disk.volumeName.Set("scrtch");
        disks.push_back(disk);
        return instrumentOk;
    }
    uint32_t FindPartition(const std::string&, std::string&) override { return Asked(); }
    uint32_t ListPartitionDrives(const std::string&, std::vector<TDiskDrive>&) override { return Asked(); }
    uint32_t ReadMountedDevice(const std::string&, std::string&) override { return Asked(); }
    uint32_t ListFloppyDrives(std::vector<TFloppyDrive>&) override { return Asked(); }
    uint32_t AttachFolder(const std::string&, std::string&) override { return Asked(); }
    void ReleaseFolder() override {}
    std::string FailureReason() const override { return "the system was asked"; }

    // Points at a counter owned by the test, because the provider itself is moved away and can no
    // longer be read there. It must be set before any method that calls Asked, which writes
    // through it.
    int* questions = nullptr;

private:
    // Counts the question and fails it, so a kind that wrongly reaches the system shows up both in
    // the counter and in the result.
    uint32_t Asked()
    {
        ++*questions;
        return instrumentFailed;
    }
};

class TDescribedFixture {
public:
    // The body runs after all members are built, so console capture and process objects are in
    // place when gMessenger is used.
    TDescribedFixture() { gMessenger->SetMode(modeDebug); }

    // Writes the file first, then hands a new provider to the scratchpad. With no system given,
    // the description is the only source of answers.
    void Describe(const std::string& text, std::unique_ptr<TInstrumentation> system = nullptr)
    {
        WriteTextFile(description, text);
        gScratchpadDisk->UseInstrumentation(
            std::make_unique<TDescribedInstrumentation>(description, std::move(system)));
    }

    TScratchpadDisk& Scratchpad() { return *gScratchpadDisk; }

    TCapturedConsole console;
    TProcessObjects objects;
    TTemporaryFolder folder;
    // Must stay below folder: members are built in the order they are declared, and this one calls
    // folder.File.
    std::string description = folder.File("machine.txt");
};

} // namespace

TEST(DescribedScratchpadSearch, EachTestOfOneDisk)
{
    struct TCase {
        const char* name;
        std::string text;
        TResult expected;
        const char* line; // printed for the disk
        const char* diskName;
        uint32_t totalSectors;
    };
    // Searching for the bars as well finds the interface field alone; the USB at the start of
    // USBSTOR is not followed by a bar. With "usb" there the drive no longer counts as a USB disk,
    // which pushes the search onto the floppy path.
    const std::string floppyAsDisk = std::string(UsbDrive).replace(std::string(UsbDrive).find("|USB|"), 5, "|usb|");
    // Most rows change one thing in a disk that would match. 4194304 bytes pass and 4194303 do
    // not, so the minimum itself is enough. The "?" put over the last 3 digits of UsbDrive
    // replaces 512 and keeps the newline. A disk found by the floppy path has the floppy's name
    // and 0 sectors, since no drive geometry is taken from it.
    const TCase cases[] = {
        {"label in capitals", Disk("4194304", "SCRTCH") + Partition + UsbDrive, rcSuccess, "is matched\n",
         "\\\\.\\PHYSICALDRIVE1", 8192},
        {"longer label", Disk("4194304", "scrtch2") + Partition + UsbDrive, rcScratchpadNotFound, "is not matched\n",
         "", 0},
        {"size equal to the minimum", Disk("4194304", "scrtch") + Partition + UsbDrive, rcSuccess, "is matched\n",
         "\\\\.\\PHYSICALDRIVE1", 8192},
        {"one byte short", Disk("4194303", "scrtch") + Partition + UsbDrive, rcScratchpadNotFound, "is not matched\n",
         "", 0},
        {"size not readable", Disk("?", "scrtch") + Partition + UsbDrive, rcScratchpadNotFound, nullptr, "", 0},
        {"usb in lower case", Disk("4194304", "scrtch") + Partition + floppyAsDisk, rcScratchpadNotFound,
         "is not a USB device.\n", "", 0},
        {"unreadable drive properties",
         Disk("4194304", "scrtch") + Partition +
             std::string(UsbDrive).replace(std::string(UsbDrive).size() - 4, 3, "?"),
         rcScratchpadNotFound, "is not a USB device.\n", "", 0},
        {"no partition", Disk("4194304", "scrtch") + "partition|C:|Disk #0, Partition #0\n" + UsbDrive,
         rcScratchpadNotFound, "is not a USB device.\n", "", 0},
        {"floppy type", Disk("4194304", "scrtch") + Partition + floppyAsDisk + FloppyMounted + FloppyDrive, rcSuccess,
         "is matched\n", "USB Floppy", 0},
        {"floppy text of another device",
         Disk("4194304", "scrtch") + Partition + floppyAsDisk + "mounted-device|E:|\\??\\IDE#CdRom#1&0#{x}\n" +
             FloppyDrive,
         rcScratchpadNotFound, "is not a USB device.\n", "", 0},
    };
    for (const TCase& row : cases) {
        TDescribedFixture f;
        f.Describe(row.text);
        ASSERT_EQ(f.Scratchpad().OpenWmi(), 0u) << row.name;
        f.Scratchpad().SetMinimumSize(MinimumSize);
        EXPECT_EQ(f.Scratchpad().FindUsbDisk(), row.expected) << row.name;
        const std::string out = f.console.Output();
        // No line: a disk whose properties cannot be read is passed over silently.
        const std::string expected = row.line ? "       Disk E: " + std::string(row.line) : "";
        // Works both ways: with a line given, that line has to be printed; with none, even the
        // "Checking Disk E:" line has to be absent.
        EXPECT_EQ(out.find(row.line ? expected : "Checking Disk E:") != std::string::npos, row.line != nullptr)
            << row.name << out;
        // A search that fails must leave no drive behind, since a later copy would rely on the
        // stored name.
        EXPECT_EQ(f.Scratchpad().DriveName(), row.expected == rcSuccess ? "E:" : "") << row.name;
        EXPECT_EQ(f.Scratchpad().DiskName(), row.diskName) << row.name;
        EXPECT_EQ(f.Scratchpad().TotalSectors(), row.totalSectors) << row.name;
        // The sector size is stored together with the sector count, so a floppy or a failed search
        // leaves both at 0.
        EXPECT_EQ(f.Scratchpad().BytesPerSector(), row.totalSectors ? 512u : 0u) << row.name;
        f.Scratchpad().CloseWmi();
    }
}

TEST(DescribedScratchpadSearch, FindsTheDiskEmptiesItsFolderAndCopiesTheImage)
{
    TDescribedFixture f;
    // This ordinary folder plays the top of E:; the "folder" line of the description maps the
    // drive letter to it, so the copy can run on both builds.
    const std::string drive = f.folder.File("drive-e");
    MakeFolders(drive + "/logs");
    WriteTextFile(drive + "/old_fw.bin", "an earlier image");
    WriteTextFile(drive + "/logs/keep.txt", "kept");
    const std::string image = f.folder.File("fw.bin");
    WriteTextFile(image, std::string(3000, 'x') + "end");
    // E: is listed before C:, and the search stops at the first match, which the last check relies
    // on. The "#" line is a remark that the reader passes over.
    f.Describe("# the BMC's disk and the system drive\n" + Disk("8388608", "scrtch") + "logical-disk|C:|999999999|\n" +
               Partition + UsbDrive + "folder|E:|" + drive + "\n");
    ASSERT_EQ(f.Scratchpad().OpenWmi(), 0u);
    f.Scratchpad().SetMinimumSize(MinimumSize);
    ASSERT_EQ(f.Scratchpad().FindUsbDisk(), 0u) << f.console.Output();
    ASSERT_EQ(f.Scratchpad().CopyImageToDisk(image.c_str()), 0u) << f.console.Output();
    // No image name was set, so the file gets the default name zarn_fw.bin whatever the source is
    // called.
    EXPECT_EQ(ReadTextFile(drive + "/zarn_fw.bin"), ReadTextFile(image));
    EXPECT_FALSE(FileExists(drive + "/old_fw.bin"));
    EXPECT_EQ(ReadTextFile(drive + "/logs/keep.txt"), "kept");
    EXPECT_EQ(f.console.Output().find("Checking Disk C:"), std::string::npos) << "the first match ends the search";
    f.Scratchpad().CloseWmi();
}

TEST(DescribedScratchpadSearch, KindsLeftOutGoToTheSystemsProvider)
{
    TDescribedFixture f;
    int questions = 0;
    auto system = std::make_unique<TOneDiskSystem>();
    // Has to happen before the move below, which leaves this pointer empty.
    system->questions = &questions;
    // Disks come from the system; partitions and drives from the file.
    f.Describe("partition|F:|Disk #2, Partition #0\n"
               "disk-drive|Disk #2, Partition #0|\\\\.\\PHYSICALDRIVE2|USBSTOR\\DISK&VEN_X\\1&0|USB|8192|512\n",
               std::move(system));
    ASSERT_EQ(f.Scratchpad().OpenWmi(), 0u);
    f.Scratchpad().SetMinimumSize(MinimumSize);
    EXPECT_EQ(f.Scratchpad().FindUsbDisk(), 0u) << f.console.Output();
    EXPECT_EQ(f.Scratchpad().DriveName(), "F:");
    EXPECT_EQ(f.Scratchpad().DiskName(), "\\\\.\\PHYSICALDRIVE2");
    EXPECT_EQ(questions, 0) << "described kinds never reach the system";
    // The file has no mounted-device line, so this question does go to the system and fails there.
    // The check ends at that first failure, which is why the counter reads 1 and not 2.
    EXPECT_EQ(gScratchpadDisk->IsUsbFloppy("F:"), instrumentFailed);
    EXPECT_EQ(questions, 1);
    EXPECT_NE(f.console.Output().find("       Disk search failed: the system was asked\n"), std::string::npos);
    f.Scratchpad().CloseWmi();
}

TEST(DescribedScratchpadSearch, DescriptionsThatFail)
{
    {
        TDescribedFixture f;
        // Nothing fails when the provider is built or installed; the missing file is noticed and
        // reported by OpenWmi.
        gScratchpadDisk->UseInstrumentation(
            std::make_unique<TDescribedInstrumentation>(f.folder.File("none.txt"), nullptr));
        EXPECT_EQ(f.Scratchpad().OpenWmi(), rcComWmiFailed);
        EXPECT_NE(f.console.Output().find("\n   The instrumentation description " + f.folder.File("none.txt") +
                                          " is not there\n"),
                  std::string::npos)
            << f.console.Output();
    }
    {
        TDescribedFixture f;
        // The "fails" line makes the disk-drive question fail although the partition is known. The
        // mounted-device and floppy lines still lead to a match, so one failed query does not end
        // the search.
        f.Describe(Disk("8388608", "scrtch") + Partition + "fails|disk-drive\n" + FloppyMounted + FloppyDrive);
        ASSERT_EQ(f.Scratchpad().OpenWmi(), 0u);
        f.Scratchpad().SetMinimumSize(MinimumSize);
        // A failed drive query is reported; the floppy path still finds the disk.
        EXPECT_EQ(f.Scratchpad().FindUsbDisk(), 0u);
        EXPECT_EQ(f.Scratchpad().DiskName(), "USB Floppy");
        EXPECT_NE(f.console.Output().find("       Disk search failed: the description lets every disk-drive "
                                          "question fail\n"),
                  std::string::npos)
            << f.console.Output();
        f.Scratchpad().CloseWmi();
    }
}
