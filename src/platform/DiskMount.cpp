// Mounting and unmounting through the kernel, and the private folders used
// as mount points. Windows gives every disk a drive of its own, so there the
// seam has nothing to do and refuses.
#include "platform/DiskMount.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

class TSystemMountSeam : public TMountSeam {
public:
    bool Mount(const std::string& device, const std::string& folder, const std::string& type) override
    {
#ifdef _WIN32
        (void)device, (void)folder, (void)type;
        return false;
#else
        // No set-user-id or device files from a disk the BMC controls.
        return mount(device.c_str(), folder.c_str(), type.c_str(), MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
#endif
    }

    bool Unmount(const std::string& folder) override
    {
#ifdef _WIN32
        (void)folder;
        return false;
#else
        return umount(folder.c_str()) == 0;
#endif
    }
};

} // namespace

TMountSeam& SystemMountSeam()
{
    static TSystemMountSeam seam;
    return seam;
}

std::string MakePrivateFolder()
{
#ifdef _WIN32
    return "";
#else
    char pattern[] = "/tmp/tarvik-scratchpad-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
#endif
}

void RemoveFolder(const std::string& folder)
{
#ifndef _WIN32
    if (!folder.empty()) rmdir(folder.c_str());
#else
    (void)folder;
#endif
}
