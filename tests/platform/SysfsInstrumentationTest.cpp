// The Linux provider against machines laid out under a test folder: which
// mounts count as logical disks and in what order, where labels and sizes
// come from, the disk drive behind a partition, USB and floppy-type
// identifiers, other buses, and the private mount of an unmounted disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/KernelRecords.h"
#include "platform/SysfsInstrumentation.h"
#include "platform/SysrootFixture.h"
#include "support/TestFiles.h"

namespace {

// Records what would be mounted; the folder stays a plain folder.
class TFakeMountSeam : public TMountSeam {
public:
    // Notes the type before deciding, so tried also holds the refused types in the order the
    // provider offered them. The device and folder are kept for an accepted mount alone.
    bool Mount(const std::string& device, const std::string& folder, const std::string& type) override
    {
        tried.push_back(type);
        if (type != acceptedType) return false;
        mountedDevice = device;
        mountedFolder = folder;
        return true;
    }
    bool Unmount(const std::string& folder) override
    {
        unmounted.push_back(folder);
        return true;
    }
    std::string acceptedType = "vfat";
    std::vector<std::string> tried;
    std::string mountedDevice, mountedFolder;
    std::vector<std::string> unmounted;
};

// The members build on each other in declaration order: root needs folder, machine needs root, and
// provider needs root and seam. Destruction runs backwards, so the provider goes while its seam
// and the folder still exist. Keep this order when adding members.
struct TProviderFixture {
    TTemporaryFolder folder;
    std::string root = folder.File("root");
    TSysrootFixture machine{root};
    TFakeMountSeam seam;
    TSysfsInstrumentation provider{root, seam};

    std::vector<TLogicalDisk> List()
    {
        std::vector<TLogicalDisk> disks;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(provider.ListLogicalDisks(disks), 0u);
        return disks;
    }
    // Goes the way a caller does, from the logical disk's id to its partition and from there to
    // the drives. The tests call List first.
    TDiskDrive DriveOf(const std::string& deviceId)
    {
        std::string partition;
        std::vector<TDiskDrive> drives;
        EXPECT_EQ(provider.FindPartition(deviceId, partition), 0u);
        EXPECT_EQ(provider.ListPartitionDrives(partition, drives), 0u);
        // An empty list gives a default drive, so the caller's comparisons fail instead of front()
        // being called on an empty vector, which is undefined.
        return drives.empty() ? TDiskDrive() : drives.front();
    }
};

std::vector<std::string> IdsOf(const std::vector<TLogicalDisk>& disks)
{
    std::vector<std::string> ids;
    for (const TLogicalDisk& disk : disks) ids.push_back(disk.deviceId.value);
    return ids;
}

// Takes the minor number of the whole disk; its partition gets the next one. Disk("sdb", 16, ...)
// has 8:16 and 8:17 on USB bus 1, and sdc with 32 has 8:32 and 8:33 on bus 2. The bus is part of
// the device's path, so minors 16 apart keep one disk's vendor and serial files from overwriting
// another's.
TFixtureDisk Disk(const std::string& name, int minor, const std::string& mountPoint)
{
    TFixtureDisk disk;
    disk.disk = name;
    disk.diskNumbers = "8:" + std::to_string(minor);
    disk.partNumbers = "8:" + std::to_string(minor + 1);
    disk.mountPoint = mountPoint;
    disk.usbBus = minor / 16;
    return disk;
}

} // namespace

TEST(KernelRecords, EscapesAndLines)
{
    // Octal 040 is 32, the space, and octal 134 is 92, the backslash. A sequence that is not
    // complete and valid stays in the text as it was.
    EXPECT_EQ(DecodeOctalEscapes("/media/my\\040disk\\134x"), "/media/my disk\\x");
    EXPECT_EQ(DecodeOctalEscapes("/a\\09"), "/a\\09") << "not three octal digits";
    EXPECT_EQ(DecodeOctalEscapes("/a\\04"), "/a\\04") << "cut short at the end";
    EXPECT_EQ(DecodeHexEscapes("scr\\x20tch\\x2f"), "scr tch/");
    EXPECT_EQ(DecodeHexEscapes("a\\x4"), "a\\x4");
    // The outer blanks and the line end go, while each inner blank becomes an underscore of its
    // own: two blanks give two underscores, not one.
    EXPECT_EQ(TrimAndJoin("  Virtual  Disk \n"), "Virtual__Disk");
    TMountLine mount;
    // The third field is the device's numbers, the fourth the root of the mount within its file
    // system and the fifth the mount point, whose escapes are decoded during parsing.
    ASSERT_TRUE(ParseMountLine("36 25 8:17 /sub /mnt/a\\040b rw - vfat /dev/sdb1 rw", mount));
    EXPECT_EQ(mount.device, "8:17");
    EXPECT_EQ(mount.root, "/sub");
    EXPECT_EQ(mount.mountPoint, "/mnt/a b");
    EXPECT_FALSE(ParseMountLine("36 25 8:17", mount));
}

TEST(SysfsInstrumentation, MountTableDecidesTheLogicalDisksAndTheirOrder)
{
    TProviderFixture f;
    // sdc is added before sdb on purpose: the result has to follow the lines of the mount table,
    // not the names or numbers of the devices.
    f.machine.Add(Disk("sdc", 32, "/media/second"));
    f.machine.Add(Disk("sdb", 16, "/media/first\\040disk"));
    f.machine.AddMountLine("8:17", "/", "/media/again"); // the same device twice: the first line counts
    f.machine.AddMountLine("0:45", "/", "/proc-like");   // no block device behind it
    TFixtureDisk bound = Disk("sdd", 48, "/media/bound");
    bound.mountRoot = "/sub/folder"; // a bind mount of a sub-folder
    f.machine.Add(bound);
    // The bind mount is left out because its root is not "/". The id of the second disk carries a
    // real blank, where the table has \040.
    const std::vector<std::string> expected = {"/media/second", "/media/first disk"};
    EXPECT_EQ(IdsOf(f.List()), expected);
}

TEST(SysfsInstrumentation, LabelsAndSizes)
{
    struct TCase {
        const char* name;
        std::function<void(TFixtureDisk&)> change;
        std::string label;
        uint64_t size;
    };
    // The fixture makes a partition 64 sectors shorter than its disk, so 8192 sectors leave 8128,
    // or 4161536 bytes. The unpartitioned disk keeps all 8192, or 4194304 bytes.
    const TCase cases[] = {
        {"udev record, escapes decoded", [](TFixtureDisk& d) { d.label = "my\\x20disk"; }, "my disk", 8128 * 512},
        {"by-label link only", [](TFixtureDisk& d) { d.labelSource = TLabelSource::byLabel; }, "scrtch", 8128 * 512},
        {"no label anywhere", [](TFixtureDisk& d) { d.labelSource = TLabelSource::none; }, "", 8128 * 512},
        {"whole disk", [](TFixtureDisk& d) { d.partitioned = false; }, "scrtch", 8192 * 512},
    };
    for (const TCase& row : cases) {
        TProviderFixture f;
        TFixtureDisk disk = Disk("sdb", 16, "/media/x");
        // The change has to come before Add, which writes the files at once and does not look at
        // the struct again.
        row.change(disk);
        f.machine.Add(disk);
        const std::vector<TLogicalDisk> disks = f.List();
        ASSERT_EQ(disks.size(), 1u) << row.name;
        // A disk without a label is still a successful answer: the result is 0 and the value
        // empty.
        EXPECT_EQ(disks[0].volumeName.result, 0u) << row.name;
        EXPECT_EQ(disks[0].volumeName.value, row.label) << row.name;
        EXPECT_EQ(disks[0].size.value, row.size) << row.name;
    }
}

// Both disks have a udev record, so the link must not decide: if it did, the second disk would be
// called scrtch instead of other.
TEST(SysfsInstrumentation, TwoDisksOfOneLabelAreToldApartByTheirRecords)
{
    TProviderFixture f;
    TFixtureDisk first = Disk("sdb", 16, "/media/a");
    TFixtureDisk second = Disk("sdc", 32, "/media/b");
    second.label = "other";
    first.labelSource = TLabelSource::udev;
    f.machine.Add(first);
    f.machine.Add(second);
    // The one by-label link points at the second disk; the records still win.
    f.machine.Link("dev/disk/by-label/scrtch", "../../sdc1");
    const std::vector<TLogicalDisk> disks = f.List();
    ASSERT_EQ(disks.size(), 2u);
    EXPECT_EQ(disks[0].volumeName.value, "scrtch");
    EXPECT_EQ(disks[1].volumeName.value, "other");
}

TEST(SysfsInstrumentation, DiskDrivesAndTheirBuses)
{
    // An empty pnp means that the exact text is not compared; the row then just checks that the
    // identifier does not start with USBSTOR.
    struct TCase {
        const char* name;
        std::function<void(TFixtureDisk&)> change;
        std::string interfaceType;
        std::string pnp;
        uint64_t totalSectors;
        uint32_t bytesPerSector;
    };
    // The sysfs size counts units of 512 bytes whatever the block size is. With 4096-byte sectors,
    // 8192 * 512 / 4096 gives 1024 sectors. In the identifiers the padding of vendor and model is
    // gone, and the blank inside the model has become an underscore.
    const TCase cases[] = {
        {"USB disk", [](TFixtureDisk&) {}, "USB", "USBSTOR\\DISK&VEN_Velmora&PROD_Virtual_Disk&REV_1.00\\SER0001&0",
         8192, 512},
        {"no serial string: empty, never the root hub's", [](TFixtureDisk& d) { d.hasSerial = false; }, "USB",
         "USBSTOR\\DISK&VEN_Velmora&PROD_Virtual_Disk&REV_1.00\\&0", 8192, 512},
        {"behind a hub", [](TFixtureDisk& d) { d.usbPort = "1-1.4"; }, "USB",
         "USBSTOR\\DISK&VEN_Velmora&PROD_Virtual_Disk&REV_1.00\\SER0001&0", 8192, 512},
        {"4096-byte sectors", [](TFixtureDisk& d) { d.blockSize = 4096; }, "USB",
         "USBSTOR\\DISK&VEN_Velmora&PROD_Virtual_Disk&REV_1.00\\SER0001&0", 1024, 4096},
        {"floppy type",
         [](TFixtureDisk& d) {
             d.floppyType = true;
             // Without a partition the mount line bears the numbers of the disk itself, so this
             // row also covers a drive that is its own partition.
             d.partitioned = false;
         },
         "USB", "USBSTOR\\SFLOPPY&VEN_Velmora&PROD_Virtual_Disk&REV_1.00\\SER0001&0", 8192, 512},
        {"SATA", [](TFixtureDisk& d) { d.bus = TFixtureBus::ata; }, "IDE", "", 8192, 512},
        {"SCSI", [](TFixtureDisk& d) { d.bus = TFixtureBus::scsi; }, "SCSI", "", 8192, 512},
    };
    for (const TCase& row : cases) {
        TProviderFixture f;
        TFixtureDisk disk = Disk("sdb", 16, "/media/x");
        row.change(disk);
        f.machine.Add(disk);
        ASSERT_EQ(f.List().size(), 1u) << row.name;
        const TDiskDrive drive = f.DriveOf("/media/x");
        EXPECT_EQ(drive.name.value, "/dev/sdb") << row.name;
        EXPECT_EQ(drive.interfaceType.value, row.interfaceType) << row.name;
        if (!row.pnp.empty()) {
            EXPECT_EQ(drive.pnpDeviceId.value, row.pnp) << row.name;
        }
        // Holds in both directions: a USB disk's identifier starts with USBSTOR, and that of
        // another bus must not.
        EXPECT_EQ(drive.pnpDeviceId.value.find("USBSTOR") == 0, row.interfaceType == "USB") << row.name;
        EXPECT_EQ(drive.totalSectors.value, row.totalSectors) << row.name;
        EXPECT_EQ(drive.bytesPerSector.value, row.bytesPerSector) << row.name;
    }
}

TEST(SysfsInstrumentation, FloppyTypeDiskHasItsMountedDeviceTextAndFloppyDrive)
{
    TProviderFixture f;
    TFixtureDisk floppy = Disk("sdb", 16, "/media/f");
    floppy.floppyType = true;
    floppy.partitioned = false;
    f.machine.Add(floppy);
    f.machine.Add(Disk("sdc", 32, "/media/plain"));
    ASSERT_EQ(f.List().size(), 2u);
    std::string text;
    ASSERT_EQ(f.provider.ReadMountedDevice("/media/f", text), 0u);
    EXPECT_EQ(text, "\\??\\USBSTOR#SFLOPPY&VEN_Velmora&PROD_Virtual_Disk&REV_1.00#SER0001&0"
                    "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
    std::vector<TFloppyDrive> drives;
    ASSERT_EQ(f.provider.ListFloppyDrives(drives), 0u);
    ASSERT_EQ(drives.size(), 1u) << "the plain USB disk is no floppy drive";
    EXPECT_EQ(drives[0].name.value, "/dev/sdb");
    EXPECT_EQ(drives[0].pnpDeviceId.value, "USBSTOR\\SFLOPPY&VEN_Velmora&PROD_Virtual_Disk&REV_1.00\\SER0001&0");
    // A mount point that was not listed gives 54 here, whereas AttachFolder answers 53 for one.
    EXPECT_EQ(f.provider.ReadMountedDevice("/media/unknown", text), 54u);
}

TEST(SysfsInstrumentation, UnmountedLabelledDiskIsMountedPrivatelyForTheCopyOnly)
{
    struct TCase {
        const char* name;
        std::string udevType; // empty: none in the record
        std::string accepted;
        std::vector<std::string> tried;
        bool attached;
    };
    // Without a type in the udev record, the types come from proc/filesystems in file order,
    // leaving out the nodev lines: ext4, then vfat. In the last row the seam accepts xfs, which
    // that file does not name, so both attempts are refused.
    const TCase cases[] = {
        {"type from udev", "vfat", "vfat", {"vfat"}, true},
        {"each type of the kernel in turn", "", "vfat", {"ext4", "vfat"}, true},
        {"nothing mounts it", "", "xfs", {"ext4", "vfat"}, false},
    };
    for (const TCase& row : cases) {
        TProviderFixture f;
        f.machine.Write("proc/filesystems", "nodev\tsysfs\n\text4\nnodev\tproc\n\tvfat\n");
        // A disk without a mount point adds no line and so creates no table. The empty one is
        // needed because a missing table fails the listing.
        f.machine.Write("proc/self/mountinfo", "");
        TFixtureDisk disk = Disk("sdb", 16, "");
        disk.deviceNode = true;
        disk.fsType = row.udevType;
        f.machine.Add(disk);
        f.seam.acceptedType = row.accepted;
        const std::vector<TLogicalDisk> disks = f.List();
        ASSERT_EQ(disks.size(), 1u) << row.name;
        // An unmounted disk has no mount point to be known by, so its id is the path of its device
        // node, including the test root.
        const std::string node = f.root + "/dev/sdb1";
        EXPECT_EQ(disks[0].deviceId.value, node) << row.name;
        std::string folder;
        const uint32_t attached = f.provider.AttachFolder(node, folder);
        EXPECT_EQ(f.seam.tried, row.tried) << row.name;
        if (!row.attached) {
            EXPECT_EQ(attached, 54u) << row.name;
            // Nothing was mounted, so there must be nothing to unmount either.
            EXPECT_TRUE(f.seam.unmounted.empty());
            continue;
        }
        ASSERT_EQ(attached, 0u) << row.name;
        EXPECT_EQ(f.seam.mountedDevice, node);
        EXPECT_EQ(folder, f.seam.mountedFolder);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        // The mask looks at the rights of others alone; those of the group are not checked.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::others_all,
                  std::filesystem::perms::none)
            << "private to the owner";
        // Releasing unmounts the folder once and then it is gone from the disk, so the checks on
        // the folder itself have to come before this call.
        f.provider.ReleaseFolder();
        EXPECT_EQ(f.seam.unmounted, std::vector<std::string>{folder}) << row.name;
        EXPECT_FALSE(std::filesystem::exists(folder)) << row.name;
    }
}

TEST(SysfsInstrumentation, MountedDiskIsItsOwnFolder)
{
    TProviderFixture f;
    // Both paths lie beside the test root, not under it: a mount point from the table is used as
    // it stands, without the root put before it.
    const std::string mount = f.folder.File("mnt");
    const std::string link = f.folder.File("link");
    MakeFolders(mount);
    std::filesystem::create_directory_symlink(mount, link);
    f.machine.Add(Disk("sdb", 16, mount));
    f.machine.Add(Disk("sdc", 32, link));
    ASSERT_EQ(f.List().size(), 2u);
    std::string folder;
    ASSERT_EQ(f.provider.AttachFolder(mount, folder), 0u);
    EXPECT_EQ(folder, mount);
    EXPECT_EQ(f.provider.AttachFolder(link, folder), 54u) << "a mount point that is a link is not followed";
    // The disk was mounted before the provider came, so releasing it must not unmount it.
    f.provider.ReleaseFolder();
    EXPECT_TRUE(f.seam.tried.empty());
    EXPECT_TRUE(f.seam.unmounted.empty());
    // 53 says that the id is not in the listing, while the 54 for the link above refuses a disk
    // that is listed.
    EXPECT_EQ(f.provider.AttachFolder("/media/not-listed", folder), 53u);
}

// No disk is added, so proc/self/mountinfo does not exist. That is a failure, unlike an empty
// table, which lists without error.
TEST(SysfsInstrumentation, WithoutMountTableTheListingFails)
{
    TProviderFixture f;
    std::vector<TLogicalDisk> disks;
    EXPECT_EQ(f.provider.ListLogicalDisks(disks), 54u);
}

// Reads the real /proc and /sys, so the outcome must not depend on the disks present: the list may
// be empty, and a disk without a partition to find is passed over. The fake seam keeps the test
// from mounting anything on the machine.
TEST(SysfsInstrumentation, ThisMachinesOwnRootIsReadWithoutError)
{
    TFakeMountSeam seam;
    TSysfsInstrumentation provider("/", seam);
    std::vector<TLogicalDisk> disks;
    EXPECT_EQ(provider.ListLogicalDisks(disks), 0u);
    for (const TLogicalDisk& disk : disks) {
        EXPECT_EQ(disk.deviceId.result, 0u);
        std::string partition;
        std::vector<TDiskDrive> drives;
        if (provider.FindPartition(disk.deviceId.value, partition) == 0u) {
            EXPECT_EQ(provider.ListPartitionDrives(partition, drives), 0u) << disk.deviceId.value;
        }
    }
    EXPECT_TRUE(seam.tried.empty()) << "listing never mounts";
}

TEST(SysfsInstrumentation, APrivateMountLeftByAnOlderRunIsTakenAwayNeverListed)
{
    TProviderFixture f;
    // This creates a real folder outside the test root, and the listing is expected to remove it.
    const std::string leftover = MakePrivateFolder();
    ASSERT_TRUE(IsPrivateFolderName(leftover)) << leftover;
    f.machine.Add(Disk("sdb", 16, leftover)); // the scratchpad, still mounted privately
    f.machine.Add(Disk("sdc", 32, "/media/other"));
    // Names that only look alike are somebody else's folders.
    const std::string alike[] = {leftover + "/sub", "/tmp/tarvik-scratchpad-toolong", "/var/tarvik-scratchpad-abcdef"};
    // Gives sdd, sde and sdf the minors 48, 64 and 80, and so USB buses 3, 4 and 5.
    for (size_t i = 0; i < 3; ++i)
        f.machine.Add(Disk("sd" + std::string(1, static_cast<char>('d' + i)), 48 + 16 * static_cast<int>(i), alike[i]));
    const std::vector<std::string> expected = {"/media/other", alike[0], alike[1], alike[2]};
    EXPECT_EQ(IdsOf(f.List()), expected);
    // The leftover alone is unmounted; touching one of the three similar names would add an entry
    // here.
    EXPECT_EQ(f.seam.unmounted, std::vector<std::string>{leftover});
    EXPECT_FALSE(std::filesystem::exists(leftover)) << "its folder is removed";
    std::string folder;
    EXPECT_EQ(f.provider.AttachFolder(leftover, folder), 53u) << "never a disk to copy onto";
}
