// A machine's disks laid out under a test folder as the kernel and udev show
// them: sys/dev/block links into sys/devices, partitions, USB device folders
// with their serials, udev records, by-label links and mount table lines.
// Header only, so the platform and scratchpad tests share it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Decides the folder in which BusPath places the disk; usb is the one value that also gets USB
// device files.
enum class TFixtureBus { usb, ata, scsi, none };
// One source is written per disk. With byLabel or none there is no udev record at all, so the
// disk's fsType is not written either.
enum class TLabelSource { udev, byLabel, none };

// The defaults describe one complete USB disk sdb with the partition sdb1. A second disk on the
// same fixture needs a name, numbers and a USB bus of its own, or its files replace those of the
// first.
struct TFixtureDisk {
    std::string disk = "sdb";
    std::string diskNumbers = "8:16";
    std::string partNumbers = "8:17";
    bool partitioned = true;
    TFixtureBus bus = TFixtureBus::usb;
    bool floppyType = false;
    std::string usbPort = "1-3"; // the USB device folder below usb<N>
    int usbBus = 1;
    bool hasSerial = true;
    std::string serial = "SER0001";
    // Padded with blanks to 8 characters, and the model to 16, as SCSI devices report them, so a
    // reader has to trim them.
    std::string vendor = "Velmora ";
    std::string model = "Virtual Disk    ";
    std::string rev = "1.00";
    // Counted in units of 512 bytes, even when blockSize is 4096.
    uint64_t sectors = 8192;
    uint32_t blockSize = 512;
    std::string label = "scrtch"; // as udev encodes it
    TLabelSource labelSource = TLabelSource::udev;
    std::string fsType = "vfat"; // empty: no type in the udev record
    std::string mountPoint;      // mount table text (escaped); empty: not mounted
    std::string mountRoot = "/";
    bool deviceNode = false; // a dev/<name> file under the root

    // The device that carries the file system: the partition sdb1, or sdb itself when there is
    // none. DeviceNumbers makes the same choice, so the names and numbers in the records agree.
    std::string DeviceName() const { return partitioned ? disk + "1" : disk; }
    std::string DeviceNumbers() const { return partitioned ? partNumbers : diskNumbers; }
};

class TSysrootFixture {
public:
    explicit TSysrootFixture(const std::string& rootFolder) : root(rootFolder) {}

    void Add(const TFixtureDisk& disk)
    {
        WriteDisk(disk);
        if (!disk.mountPoint.empty()) AddMountLine(disk.DeviceNumbers(), disk.mountRoot, disk.mountPoint);
    }

    // Keeps the whole table in memory and rewrites the file for each line, so text put there with
    // Write is lost at the next call. The mount point goes in as given and must already be
    // escaped. Type and source are the same in each line; the numbers tell the devices apart.
    void AddMountLine(const std::string& numbers, const std::string& mountRoot, const std::string& mountPoint)
    {
        mountLines += std::to_string(30 + lineCount++) + " 1 " + numbers + " " + mountRoot + " " + mountPoint +
                      " rw,relatime shared:1 - vfat /dev/x rw\n";
        Write("proc/self/mountinfo", mountLines);
    }

    void Write(const std::string& path, const std::string& text) const
    {
        const std::filesystem::path full = std::filesystem::path(root) / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::trunc) << text;
    }

    // The target is stored as given and is resolved from the link's own folder, not from the root.
    // It need not exist: a by-label link may name a device without a node.
    void Link(const std::string& path, const std::string& target) const
    {
        const std::filesystem::path full = std::filesystem::path(root) / path;
        std::filesystem::create_directories(full.parent_path());
        std::error_code error;
        // create_symlink fails on a path that exists, so an older link is removed first. That
        // there was none is no error.
        std::filesystem::remove(full, error);
        std::filesystem::create_symlink(target, full);
    }

    // sys/devices/... of the disk's SCSI (or ATA) device.
    static std::string BusPath(const TFixtureDisk& disk)
    {
        const std::string pci = "devices/pci0000:00/0000:00:1" + std::to_string(disk.usbBus) + ".0";
        switch (disk.bus) {
        case TFixtureBus::usb: return UsbDevicePath(disk) + "/" + disk.usbPort + ":1.0/host6/target6:0:0/6:0:0:0";
        case TFixtureBus::ata: return pci + "/ata3/host2/target2:0:0/2:0:0:0";
        case TFixtureBus::scsi: return pci + "/host4/target4:0:0/4:0:0:0";
        default: return "devices/virtual/block-holder";
        }
    }

    // For bus 1 and port 1-3 this gives devices/pci0000:00/0000:00:11.0/usb1/1-3. The serial of
    // the disk belongs in this folder, and that of the root hub one level up.
    static std::string UsbDevicePath(const TFixtureDisk& disk)
    {
        return "devices/pci0000:00/0000:00:1" + std::to_string(disk.usbBus) + ".0/usb" + std::to_string(disk.usbBus) +
               "/" + disk.usbPort;
    }

private:
    void WriteDisk(const TFixtureDisk& d) const
    {
        const std::string bus = BusPath(d);
        const std::string diskFolder = bus + "/block/" + d.disk;
        Write("sys/" + bus + "/vendor", d.vendor + "\n");
        Write("sys/" + bus + "/model", d.model + "\n");
        Write("sys/" + bus + "/rev", d.rev + "\n");
        if (d.bus == TFixtureBus::usb) {
            const std::string usb = UsbDevicePath(d);
            // The root hub has a serial of its own, which is never the disk's.
            Write("sys/" + usb.substr(0, usb.rfind('/')) + "/serial", "0000:00:14.0\n");
            // Without a serial the file is missing, not empty.
            if (d.hasSerial) Write("sys/" + usb + "/serial", d.serial + "\n");
            Write("sys/" + usb + "/" + d.usbPort + ":1.0/bInterfaceSubClass", d.floppyType ? "04\n" : "06\n");
        }
        Write("sys/" + diskFolder + "/size", std::to_string(d.sectors) + "\n");
        Write("sys/" + diskFolder + "/queue/logical_block_size", std::to_string(d.blockSize) + "\n");
        // Seen from block/<disk>, three steps up lead to the folder above the bus device, so its
        // last name, such as 6:0:0:0, has to be added again.
        Link("sys/" + diskFolder + "/device", "../../../" + bus.substr(bus.rfind('/') + 1));
        Link("sys/dev/block/" + d.diskNumbers, "../../" + diskFolder);
        Link("sys/block/" + d.disk, "../" + diskFolder);
        if (d.partitioned) {
            const std::string part = diskFolder + "/" + d.disk + "1";
            Write("sys/" + part + "/partition", "1\n");
            // sectors is unsigned, so a partitioned disk needs at least 64 of them; fewer would
            // wrap round to a huge size.
            Write("sys/" + part + "/size", std::to_string(d.sectors - 64) + "\n");
            Link("sys/dev/block/" + d.partNumbers, "../../" + part);
        }
        if (d.labelSource == TLabelSource::udev)
            Write("run/udev/data/b" + d.DeviceNumbers(),
                  "S:disk/by-id/x\nE:ID_FS_LABEL_ENC=" + d.label + "\n" +
                      (d.fsType.empty() ? "" : "E:ID_FS_TYPE=" + d.fsType + "\n"));
        if (d.labelSource == TLabelSource::byLabel) Link("dev/disk/by-label/" + d.label, "../../" + d.DeviceName());
        // An empty regular file stands in for the block device; it gives the path something to
        // exist as.
        if (d.deviceNode) Write("dev/" + d.DeviceName(), "");
    }

    std::string root;
    std::string mountLines;
    int lineCount = 0;
};
