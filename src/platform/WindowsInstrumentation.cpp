// No header of its own: the Windows provider behind platform/Instrumentation.h.
// The Windows provider of the instrumentation questions. COM and WMI are not
// wired yet: opening answers "not available", so a usb update ends with the
// message and result of a COM/WMI start that failed.
#ifdef _WIN32
#include "platform/Instrumentation.h"

namespace {

class TUnavailableInstrumentation : public TInstrumentation {
public:
    uint32_t Open() override { return instrumentFailed; }
    void Close() override {}
    uint32_t ListLogicalDisks(std::vector<TLogicalDisk>&) override { return instrumentFailed; }
    uint32_t FindPartition(const std::string&, std::string&) override { return instrumentFailed; }
    uint32_t ListPartitionDrives(const std::string&, std::vector<TDiskDrive>&) override { return instrumentFailed; }
    uint32_t ReadMountedDevice(const std::string&, std::string&) override { return instrumentFailed; }
    uint32_t ListFloppyDrives(std::vector<TFloppyDrive>&) override { return instrumentFailed; }
    uint32_t AttachFolder(const std::string& deviceId, std::string& folder) override
    {
        folder = deviceId;
        return instrumentOk;
    }
    void ReleaseFolder() override {}
};

} // namespace

std::unique_ptr<TInstrumentation> CreateSystemInstrumentation()
{
    return std::make_unique<TUnavailableInstrumentation>();
}
#endif
