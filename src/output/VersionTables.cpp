// The three version tables, printed at the normal level so that quiet mode
// and the log file apply to them as to any other message.
#include "output/VersionTables.h"

#include <cstdio>
#include <string>

#include "base/FirmwareVersion.h"
#include "output/TMessenger.h"

namespace {

const char* const NotAvailable = "N/A";
const char* const ProductName = "Velmora";
const char* const RowFirmwareVersion = "Firmware Version";
const char* const RowFirmwareRevision = "Firmware Revision";
const char* const RowBootMajor = "Bootloader Major Version";
const char* const RowBootMinor = "Bootloader Minor Version";
const char* const ErrorNoDevice = "\n   Error on BMC info for output firmware revision. \n";
const char* const ErrorNoImage = "\n   Error on Image header for output firmware revision. \n";

// The name column is padded with dots to this width, then one blank follows.
const size_t NameCellDottedWidth = 21;

// The cells of one side (the BMC or the image) of a table.
struct TVersionCells {
    std::string version = NotAvailable;
    std::string revision = NotAvailable;
    std::string bootMajor = NotAvailable;
    std::string bootMinor = NotAvailable;
    bool hasBoot = false;
};

std::string FirmwareVersionText(const TFirmwareVersion& version)
{
    char text[16];
    snprintf(text, sizeof text, "%u.%u", static_cast<unsigned>(version.major), static_cast<unsigned>(version.minor));
    return text;
}

std::string RevisionText(const TFirmwareVersion& version)
{
    char text[16];
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(version.revision));
    return text;
}

std::string BootVersionText(const uint8_t* version)
{
    char text[16];
    FormatBootVersion(text, sizeof text, version);
    return text;
}

// The boot loader cells show the record's bytes as they came.
TVersionCells CellsOf(const TFirmwareVersion& version, uint8_t hasBoot, const uint8_t* bootMajor,
                      const uint8_t* bootMinor)
{
    TVersionCells cells;
    cells.version = FirmwareVersionText(version);
    cells.revision = RevisionText(version);
    cells.hasBoot = hasBoot != 0;
    if (cells.hasBoot) {
        cells.bootMajor = BootVersionText(bootMajor);
        cells.bootMinor = BootVersionText(bootMinor);
    }
    return cells;
}

TVersionCells DeviceCells(const TDeviceRecord& device)
{
    return CellsOf(FirmwareVersionOf(device), device.hasBootVersions, device.bootMajorVersion, device.bootMinorVersion);
}

TVersionCells ImageCells(const TImageRecord& image)
{
    return CellsOf(FirmwareVersionOf(image), image.hasBootVersions, image.bootMajorVersion, image.bootMinorVersion);
}

std::string NameCell(const char* name)
{
    std::string cell = " ";
    cell += name;
    cell += " ";
    if (cell.size() < NameCellDottedWidth) cell.append(NameCellDottedWidth - cell.size(), '.');
    return cell + " ";
}

void PrintFourColumns(const std::string& first, const char* label, const std::string& device, const std::string& image)
{
    gMessenger->Print(levelNormal, "   %-22s%-28s%-13s%-13s\n", first.c_str(), label, device.c_str(), image.c_str());
}

void PrintThreeColumns(const char* label, const std::string& device, const std::string& image)
{
    gMessenger->Print(levelNormal, "   %-28s%-16s%-14s\n", label, device.c_str(), image.c_str());
}

void PrintTwoColumns(const char* label, const std::string& device)
{
    gMessenger->Print(levelNormal, "   %-28s%-16s\n", label, device.c_str());
}

} // namespace

void FormatBootVersion(char* target, size_t targetSize, const uint8_t* version)
{
    if (!target || targetSize == 0) return;
    target[0] = '\0';
    if (!version) return;
    snprintf(target, targetSize, "%X.%X.%X", static_cast<unsigned>(version[0]), static_cast<unsigned>(version[1]),
             static_cast<unsigned>(version[2]));
}

void ShowRevisionTable(const TDeviceRecord* device, const TImageRecord* image)
{
    if (!gMessenger) return;
    const bool deviceKnown = device && device->state != DeviceAbsent;
    const bool imageKnown = image && image->headerRead == 1;
    const TVersionCells current = deviceKnown ? DeviceCells(*device) : TVersionCells();
    const TVersionCells fromImage = imageKnown ? ImageCells(*image) : TVersionCells();
    const std::string nameCell = NameCell(device ? device->name : ProductName);
    // The boot loader rows follow the flags of the records as they stand; a
    // side that is not known still shows "N/A" in them.
    const bool bootRows = (device && device->hasBootVersions != 0) || (image && image->hasBootVersions != 0);

    gMessenger->Print(levelNormal, "\n");
    PrintFourColumns(RowFirmwareVersion, "", "Current", "Image");
    PrintFourColumns(nameCell, RowFirmwareVersion, current.version, fromImage.version);
    PrintFourColumns("", RowFirmwareRevision, current.revision, fromImage.revision);
    if (bootRows) {
        PrintFourColumns("", RowBootMajor, current.bootMajor, fromImage.bootMajor);
        PrintFourColumns("", RowBootMinor, current.bootMinor, fromImage.bootMinor);
    }
    gMessenger->Print(levelNormal, "\n");
}

void ShowUpdateVersionTable(const TDeviceRecord* device, const TImageRecord* image)
{
    if (!gMessenger) return;
    if (!device || !image) {
        if (!device) gMessenger->Print(levelNormal, "%s", ErrorNoDevice);
        if (!image) gMessenger->Print(levelNormal, "%s", ErrorNoImage);
        return;
    }
    const TVersionCells current = DeviceCells(*device);
    const TVersionCells fromImage = ImageCells(*image);
    PrintThreeColumns("", ProductName, "Image");
    PrintThreeColumns(RowFirmwareVersion, current.version, fromImage.version);
    PrintThreeColumns(RowFirmwareRevision, current.revision, fromImage.revision);
    if (current.hasBoot) {
        PrintThreeColumns(RowBootMajor, current.bootMajor, fromImage.bootMajor);
        PrintThreeColumns(RowBootMinor, current.bootMinor, fromImage.bootMinor);
    }
}

void ShowDeviceVersionTable(const TDeviceRecord* device)
{
    if (!gMessenger) return;
    if (!device) {
        gMessenger->Print(levelNormal, "%s", ErrorNoDevice);
        return;
    }
    const TVersionCells current = DeviceCells(*device);
    PrintTwoColumns("", ProductName);
    PrintTwoColumns(RowFirmwareVersion, current.version);
    PrintTwoColumns(RowFirmwareRevision, current.revision);
    if (current.hasBoot) {
        PrintTwoColumns(RowBootMajor, current.bootMajor);
        PrintTwoColumns(RowBootMinor, current.bootMinor);
    }
}
