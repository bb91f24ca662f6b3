// Each plug and unplug is a conversation of its own with the monitor, so a
// restarted emulator or a monitor that someone else used between two
// updates does not matter. Failures are reported on stderr and leave the
// disk absent, as a BMC whose disk does not show up.
#include "TQemuUsbDisk.h"
#include "FatImageTools.h"
#include "QmpJson.h"
#include "TQmpClient.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// What a disk with leftovers holds besides the image.
const char* const LeftoverFile = "old_fw.bin";
const char* const LeftoverFolder = "logs";
const char* const LeftoverFolderFile = "logs/keep.txt";

// The plug number keeps a new disk's names apart from those of an earlier one that could not be
// unplugged; the third plug uses bmcsim-scratchpad-3 and bmcsim-usb-3.
std::string NodeName(unsigned plug)
{
    return "bmcsim-scratchpad-" + std::to_string(plug);
}

std::string DeviceName(unsigned plug)
{
    return "bmcsim-usb-" + std::to_string(plug);
}

} // namespace

bool ApplyQemuUsbOption(const std::string& key, const std::string& value, TQemuUsbOptions& options, bool& ok,
                        std::string& error)
{
    if (key != "qemu-qmp" && key != "qemu-usb-bus") return false;
    // An empty value is refused and leaves the options as they were.
    ok = !value.empty();
    if (!ok) error = "--" + key + " needs a value";
    else if (key == "qemu-qmp") options.monitorPath = value;
    else options.usbBus = value;
    return true;
}

const char* QemuUsbOptionsHelp()
{
    return "The virtual USB disk in an emulated machine:\n"
           "  qemu-qmp PATH                           the emulator's QMP socket; the disk is plugged there\n"
           "  qemu-usb-bus NAME                       the USB bus to plug it on (default xhci.0)\n";
}

// The options are copied but the faults are held by reference, so diskFaults must outlive this
// object, and changes to it show in later requests.
TQemuUsbDisk::TQemuUsbDisk(const TQemuUsbOptions& diskOptions, const std::string& fileName,
                           const TDiskFaults& diskFaults)
    : options(diskOptions), imageFileName(fileName), faults(diskFaults)
{
}

TQemuUsbDisk::~TQemuUsbDisk()
{
    // The disk is unplugged before its folder goes, as the emulator works on the image file inside
    // it.
    Remove();
    if (!folder.empty()) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
}

bool TQemuUsbDisk::Prepare(std::string& error)
{
    const char* temporary = std::getenv("TMPDIR");
    // mkdtemp replaces the X characters in place, so it needs a writable string. An unset or empty
    // TMPDIR falls back to /tmp.
    std::string pattern = std::string(temporary != nullptr && *temporary ? temporary : "/tmp") + "/bmcsim-usb-XXXXXX";
    const char* made = ::mkdtemp(&pattern[0]);
    if (made == nullptr) {
        error = "cannot make a folder for the disk images (" + pattern + ")";
        return false;
    }
    folder = made;
    std::error_code ignored;
    fs::create_directory(folder + "/read-back", ignored);
    return true;
}

void TQemuUsbDisk::Report(const std::string& what, const std::string& error) const
{
    std::fprintf(stderr, "bmcsim: the emulator's USB disk: %s: %s\n", what.c_str(), error.c_str());
}

void TQemuUsbDisk::Request(uint64_t reservedBytes, uint64_t nowMs)
{
    // Until Remove is called, a repeated request changes nothing, not even the size.
    if (requested) return;
    requested = true;
    attempted = false;
    requestedBytes = reservedBytes;
    dueMs = nowMs + faults.lateMs;
    // With no delay set, the disk is made and plugged within this very call.
    Tick(nowMs);
}

void TQemuUsbDisk::Tick(uint64_t nowMs)
{
    // A request at 1000 with lateMs 500 waits for the first tick at 1500 or later; with never set
    // it stays pending until Remove.
    if (!requested || attempted || faults.never || nowMs < dueMs) return;
    // Set before the work starts, so a failure is reported once and not tried again on each tick.
    // Another try takes Remove and a new Request.
    attempted = true;
    std::string error;
    if (!MakeDiskImage(DiskBytes(faults, requestedBytes), error)) return Report("making the image", error);
    if (!FillContents(error)) return Report("filling the image", error);
    if (!Plug(error)) return Report("plugging it in", error);
    plugged = true;
}

bool TQemuUsbDisk::MakeDiskImage(uint64_t bytes, std::string& error)
{
    if (folder.empty() && !Prepare(error)) return false;
    // Counted even if a later step fails, so a number is not used twice by this object.
    ++plugs;
    fatimage::TLayout layout;
    layout.filesystemBytes = bytes;
    layout.partitioned = !faults.floppyType;
    layout.label = faults.label;
    imagePath = folder + "/scratchpad-" + std::to_string(plugs) + ".img";
    // Kept for the later copies into and out of the image, which need to know where the filesystem
    // starts.
    offset = fatimage::FilesystemOffset(layout);
    return fatimage::MakeImage(imagePath, layout, error);
}

bool TQemuUsbDisk::FillContents(std::string& error)
{
    if (faults.leftovers) {
        const std::string source = folder + "/leftover.txt";
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before CopyIn reads it.
        std::ofstream(source, std::ios::trunc) << "an image of an earlier update\n";
        // The order matters: the file must exist before it is made read-only, and the folder
        // before a file goes into it. The first failure skips the rest.
        if (!fatimage::CopyIn(imagePath, offset, source, LeftoverFile, error) ||
            !fatimage::MakeReadOnly(imagePath, offset, LeftoverFile, error) ||
            !fatimage::MakeFolder(imagePath, offset, LeftoverFolder, error) ||
            !fatimage::CopyIn(imagePath, offset, source, LeftoverFolderFile, error))
            return false;
    }
    // A folder takes the image file's name, so the guest cannot create a file under it.
    if (faults.copyFails) return fatimage::MakeFolder(imagePath, offset, imageFileName, error);
    return true;
}

bool TQemuUsbDisk::Plug(std::string& error)
{
    TQmpClient monitor(options.monitorTimeoutMs);
    if (!monitor.Connect(options.monitorPath, error)) return false;
    const std::string node = qmpjson::Quoted(NodeName(plugs));
    // Plugging takes two steps: this one opens the image as a named block node, and device_add
    // then puts a USB disk on the bus that refers to the node by that name.
    if (!monitor.Execute("blockdev-add",
                         "{\"node-name\": " + node +
                             ", \"driver\": \"raw\", \"file\": {\"driver\": \"file\", "
                             "\"filename\": " +
                             qmpjson::Quoted(imagePath) + "}}",
                         error))
        return false;
    if (monitor.Execute("device_add",
                        "{\"driver\": \"usb-storage\", \"id\": " + qmpjson::Quoted(DeviceName(plugs)) +
                            ", \"drive\": " + node + ", \"bus\": " + qmpjson::Quoted(options.usbBus) + "}",
                        error))
        return true;
    // The device was refused, so the node is taken back rather than left holding the image. The
    // outcome goes into a separate string so that error keeps the reason device_add gave.
    std::string ignored;
    (void)monitor.Execute("blockdev-del", "{\"node-name\": " + node + "}", ignored);
    return false;
}

void TQemuUsbDisk::Unplug()
{
    TQmpClient monitor(options.monitorTimeoutMs);
    std::string error;
    // The names are rebuilt from the current plug number, so this must run before MakeDiskImage
    // counts up again. The answer to device_del only says that the removal was asked for;
    // DEVICE_DELETED says that it has happened.
    const std::string device = DeviceName(plugs);
    // The node can go only once the device that uses it is gone.
    if (!monitor.Connect(options.monitorPath, error) ||
        !monitor.Execute("device_del", "{\"id\": " + qmpjson::Quoted(device) + "}", error) ||
        !monitor.WaitForEvent("DEVICE_DELETED", "device", device, error) ||
        !monitor.Execute("blockdev-del", "{\"node-name\": " + qmpjson::Quoted(NodeName(plugs)) + "}", error))
        Report("unplugging it", error);
}

void TQemuUsbDisk::Remove()
{
    // Unplugging comes before the image is deleted. If it fails, that is reported and the state is
    // reset all the same, so the next request can start with a new image and new names.
    if (plugged) Unplug();
    if (!imagePath.empty()) {
        std::error_code ignored;
        fs::remove(imagePath, ignored);
        imagePath.clear();
    }
    plugged = false;
    attempted = false;
    requested = false;
}

std::string TQemuUsbDisk::ImageFolder()
{
    // Before the first image there is no folder, and the result is empty.
    const std::string readBack = folder.empty() ? "" : folder + "/read-back";
    if (readBack.empty()) return readBack;
    std::error_code ignored;
    const std::string copy = readBack + "/" + imageFileName;
    // An older copy is deleted first so that it cannot pass for what the guest has left on the
    // disk now. Without a plugged disk, nothing is copied in its place.
    fs::remove_all(copy, ignored);
    std::string error;
    if (plugged && !fatimage::CopyOut(imagePath, offset, imageFileName, copy, error))
        Report("reading the image file back", error);
    return readBack;
}
