// Parsing of the virtual disk's faults.
#include "TDiskFaults.h"

#include <cstdlib>

namespace {

// Ties a fault's written name to the bool it sets in TDiskFaults.
struct TDiskFlag {
    const char* name;
    bool TDiskFaults::*field;
};

// Faults without an argument that do nothing but set a bool. ApplyDiskFault walks this table
// through the member pointers, so another such fault needs just a row here.
const TDiskFlag DiskFlags[] = {
    {"disk-never", &TDiskFaults::never},         {"disk-not-usb", &TDiskFaults::notOnUsb},
    {"disk-floppy", &TDiskFaults::floppyType},   {"disk-two", &TDiskFaults::secondDisk},
    {"disk-leftovers", &TDiskFaults::leftovers}, {"disk-copy-fails", &TDiskFaults::copyFails},
};

bool ParseMilliseconds(const std::string& text, uint32_t& value)
{
    // strtoul would also take blanks and a sign, so anything but digits is refused first. Nine
    // digits reach 999999999 at most, which fits uint32_t, so the cast loses nothing.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

} // namespace

bool ApplyDiskFault(const std::vector<std::string>& parts, TDiskFaults& faults)
{
    if (parts.empty()) return false;
    const std::string& name = parts[0];
    if (parts.size() == 1) {
        for (const TDiskFlag& flag : DiskFlags) {
            if (name == flag.name) {
                faults.*(flag.field) = true;
                return true;
            }
        }
        if (name == "disk-exact-size") faults.size = TDiskSize::exact;
        else if (name == "disk-too-small") faults.size = TDiskSize::tooSmall;
        else return false;
        return true;
    }
    if (parts.size() != 2) return false;
    if (name == "disk-late") return ParseMilliseconds(parts[1], faults.lateMs);
    if (name == "disk-label") {
        faults.label = parts[1];
        return !parts[1].empty() && parts[1].find('/') == std::string::npos;
    }
    return false;
}

uint64_t DiskBytes(const TDiskFaults& faults, uint64_t requestedBytes)
{
    const uint64_t slack = 1024 * 1024;
    // For a request of 64 MiB (67108864) this gives 66060288, and tooSmall takes off one more
    // 512-byte sector, 66059776. The comparisons keep small requests at 0 instead of wrapping
    // round.
    const uint64_t smallest = requestedBytes > slack ? requestedBytes - slack : 0;
    if (faults.size == TDiskSize::exact) return smallest;
    if (faults.size == TDiskSize::tooSmall) return smallest > 512 ? smallest - 512 : 0;
    return requestedBytes;
}
