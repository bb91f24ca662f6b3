// Firmware versions taken from the records and their one ordering.
#include "base/FirmwareVersion.h"

namespace {

uint32_t RevisionNumber(uint8_t high, uint8_t low)
{
    return static_cast<uint32_t>(high) * 256u + low;
}

uint32_t BootNumber(const uint8_t* version)
{
    return (static_cast<uint32_t>(version[0]) << 16) | (static_cast<uint32_t>(version[1]) << 8) | version[2];
}

TFirmwareVersion VersionFrom(uint8_t major, uint8_t minor, uint8_t revisionHigh, uint8_t revisionLow,
                             uint8_t hasBootVersions, const uint8_t* bootMajor, const uint8_t* bootMinor)
{
    TFirmwareVersion version;
    version.major = major;
    version.minor = minor;
    version.revision = RevisionNumber(revisionHigh, revisionLow);
    version.hasBoot = hasBootVersions == 1;
    version.bootMajor = BootNumber(bootMajor);
    version.bootMinor = BootNumber(bootMinor);
    return version;
}

int CompareNumbers(uint32_t first, uint32_t second)
{
    if (first < second) return -1;
    return first > second ? 1 : 0;
}

} // namespace

TFirmwareVersion FirmwareVersionOf(const TDeviceRecord& device)
{
    return VersionFrom(device.fwMajor, device.fwMinor, device.fwRevisionHigh, device.fwRevisionLow,
                       device.hasBootVersions, device.bootMajorVersion, device.bootMinorVersion);
}

TFirmwareVersion FirmwareVersionOf(const TImageRecord& image)
{
    return VersionFrom(image.fwMajor, image.fwMinor, image.fwRevisionHigh, image.fwRevisionLow, image.hasBootVersions,
                       image.bootMajorVersion, image.bootMinorVersion);
}

int CompareFirmwareVersions(const TFirmwareVersion& first, const TFirmwareVersion& second)
{
    int order = CompareNumbers(first.major, second.major);
    if (order == 0) order = CompareNumbers(first.minor, second.minor);
    if (order == 0) order = CompareNumbers(first.revision, second.revision);
    if (order == 0 && first.hasBoot && second.hasBoot) {
        order = CompareNumbers(first.bootMajor, second.bootMajor);
        if (order == 0) order = CompareNumbers(first.bootMinor, second.bootMinor);
    }
    return order;
}
