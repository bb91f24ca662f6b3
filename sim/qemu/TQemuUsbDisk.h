// The simulated BMC's virtual USB disk as a real disk in an emulated
// machine: when the update asks for it, a fresh FAT image (labelled, sized
// and faulted as the disk faults say) is plugged into the machine's USB
// controller through the emulator's monitor (--qemu-qmp PATH); a reset, a
// cancel or a new update unplugs it. The BMC flashes the image file that
// the guest left on it, read back on the host.
#pragma once
#include "TDiskFaults.h"
#include "TVirtualDisk.h"

#include <cstdint>
#include <string>

struct TQemuUsbOptions {
    std::string monitorPath;       // the emulator's QMP socket; empty: no emulator disk
    std::string usbBus = "xhci.0"; // the USB bus of the controller the machine was started with
    int monitorTimeoutMs = 5000;   // each wait for the monitor
};

// True when key is one of the emulator disk's options (then ok tells whether it parsed).
bool ApplyQemuUsbOption(const std::string& key, const std::string& value, TQemuUsbOptions& options, bool& ok,
                        std::string& error);
const char* QemuUsbOptionsHelp();

class TQemuUsbDisk : public TVirtualDisk {
public:
    // imageFileName: the name the BMC flashes from the disk's top folder.
    TQemuUsbDisk(const TQemuUsbOptions& options, const std::string& imageFileName, const TDiskFaults& faults);
    ~TQemuUsbDisk() override;
    TQemuUsbDisk(const TQemuUsbDisk&) = delete;
    TQemuUsbDisk& operator=(const TQemuUsbDisk&) = delete;

    // Makes the run's own folder for the images; false with the reason.
    [[nodiscard]] bool Prepare(std::string& error);

    void Request(uint64_t reservedBytes, uint64_t nowMs) override;
    void Tick(uint64_t nowMs) override;
    void Remove() override;
    bool Requested() const override { return requested; }
    // The image file read back from the plugged disk into a folder of its own.
    std::string ImageFolder() override;

    bool Plugged() const { return plugged; }
    // The image file of the disk plugged now (empty when none).
    std::string ImagePath() const { return plugged ? imagePath : ""; }

private:
    [[nodiscard]] bool MakeDiskImage(uint64_t bytes, std::string& error);
    [[nodiscard]] bool FillContents(std::string& error);
    [[nodiscard]] bool Plug(std::string& error);
    void Unplug();
    void Report(const std::string& what, const std::string& error) const;

    TQemuUsbOptions options;
    std::string imageFileName;
    const TDiskFaults& faults;
    std::string folder; // the run's folder: images and the read-back copy
    std::string imagePath;
    uint64_t offset = 0; // of the filesystem in the image
    unsigned plugs = 0;  // numbers the node and device names of each plug
    bool requested = false;
    bool attempted = false; // the disk was made and plugged, or that failed
    bool plugged = false;
    uint64_t requestedBytes = 0;
    uint64_t dueMs = 0;
};
