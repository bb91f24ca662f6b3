// TScratchpadDisk: the BMC's virtual USB disk that the usb update type
// copies the image onto. It finds the disk among the machine's logical disks
// (label, size, USB path) and empties it and copies the image onto it.
#pragma once
#include <utility>
#include <cstdint>
#include <memory>
#include <string>

#include "base/ImageSource.h"
#include "base/InterruptCheck.h"
#include "base/ResultCodes.h"
#include "base/ScratchpadSize.h"
#include "platform/Instrumentation.h"

// The smallest disk that takes an image: sizeKB KiB in the kilobyte form
// of the opening request (new Phase 1 or the integrated commands), else
// sizeMB MiB.
uint32_t ScratchpadMinimumBytes(const TScratchpadSize& size, bool kilobyteForm);

class TScratchpadDisk {
public:
    // Starts and ends the use of the operating system's instrumentation.
    [[nodiscard]] TResult OpenWmi();
    void CloseWmi();
    // Tests put in a provider of their own; OpenWmi then keeps it.
    void UseInstrumentation(std::unique_ptr<TInstrumentation> provider);

    // What the update asks for: the smallest size and the file name.
    void SetMinimumSize(uint32_t bytes) { minimumSize = bytes; }
    void SetImageFileName(const std::string& name) { imageFileName = name; }
    // What the copy asks between blocks; the update hands in its stage-aware check.
    void SetInterruptCheck(TInterruptCheck check) { interruptCheck = std::move(check); }

    // The search.
    [[nodiscard]] TResult FindUsbDisk();
    [[nodiscard]] TResult SearchDisk();
    [[nodiscard]] TResult IsUsbDisk(const std::string& drive);
    [[nodiscard]] TResult IsUsbFloppy(const std::string& drive);
    [[nodiscard]] TResult FindFloppyDrive(const std::string& identifier);

    // The copy of the validated image: read from the handle validation
    // read, checked on the way (rcErrorInFile when the image changed since)
    // and read back from the disk after the commit (a copy that differs
    // fails like any other failed copy).
    [[nodiscard]] TResult CopyImageToDisk(TImageSource& source);
    // The same from a file opened by name, with nothing to compare.
    [[nodiscard]] TResult CopyImageToDisk(const char* sourcePath);
    TResult ClearDisk(const std::string& drive);
    [[nodiscard]] TResult CopyImageFile(TImageSource& source, const char* destinationPath);
    [[nodiscard]] TResult CopyImageFile(const char* sourcePath, const char* destinationPath);

    const std::string& DiskName() const { return diskName; }
    const std::string& DriveName() const { return driveName; }
    uint32_t TotalSectors() const { return totalSectors; }
    uint32_t BytesPerSector() const { return bytesPerSector; }

    static const size_t MaxDiskNameLength = 255;
    static const size_t MaxDestinationLength = 255;

private:
    [[nodiscard]] TResult CheckDisk(const TLogicalDisk& disk);
    void ReportProviderFailure();
    // From source, or (no source) from the file sourcePath names.
    [[nodiscard]] TResult CopyToAttachedFolder(TImageSource* source, const char* sourcePath, const std::string& folder);
    // Searches and attaches the disk, then copies as CopyToAttachedFolder does.
    [[nodiscard]] TResult CopyOntoDisk(TImageSource* source, const char* sourcePath);
    // Reads the committed copy back and has source compare it.
    [[nodiscard]] TResult CheckCopyOnDisk(TImageSource& source, const char* destinationPath);

    std::string diskName;
    std::string driveName; // the whole mount point on systems whose drives are folders
    uint32_t totalSectors = 0;
    uint32_t bytesPerSector = 0;
    std::unique_ptr<TInstrumentation> instrumentation;
    bool opened = false;
    TInterruptCheck interruptCheck = AnyInterrupt;
    uint32_t minimumSize = 0;
    std::string imageFileName = "zarn_fw.bin";
};

// "\??\USBSTOR#SFloppy&Ven_A&Prod_B#7&1&0#{guid}" to
// "USBSTOR\SFloppy&Ven_A&Prod_B\7&1&0"; 53 for a text under 5 characters.
[[nodiscard]] TResult ExtractDeviceId(const std::string& text, std::string& identifier);

extern TScratchpadDisk* gScratchpadDisk;
[[nodiscard]] TResult CreateScratchpadDisk();
[[nodiscard]] TResult DestroyScratchpadDisk();
