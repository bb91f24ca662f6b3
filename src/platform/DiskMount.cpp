// Mounting and unmounting through the kernel, and the private folders used
// as mount points. On Linux the mount is made in a mount namespace of the
// process's own, so it ends with the process however that ends; where the
// kernel refuses one it is made as before. Windows gives every disk a drive
// of its own, so there the seam has nothing to do and refuses.
#include "platform/DiskMount.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#endif
#ifdef __linux__
#include <sched.h>
#endif

namespace {

const char* const PrivateFolderPrefix = "/tmp/tarvik-scratchpad-";
const size_t PrivateFolderSuffixLength = 6; // what mkdtemp puts for XXXXXX

#ifdef __linux__
// Once per process: a mount namespace of its own whose mounts do not
// propagate back, so the kernel takes them away when the process is gone.
// A forked child is another process and gets one of its own again.
void EnterOwnMountNamespace()
{
    static pid_t triedBy = 0;
    if (triedBy == getpid()) return;
    triedBy = getpid();
    // Not root, no CAP_SYS_ADMIN, or a sandbox that forbids it: the mount is
    // made where it always was, and unmounted at the end as always.
    if (unshare(CLONE_NEWNS) != 0) return;
    (void)mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
}
#endif

class TSystemMountSeam : public TMountSeam {
public:
    bool Mount(const std::string& device, const std::string& folder, const std::string& type) override
    {
#ifdef _WIN32
        (void)device, (void)folder, (void)type;
        return false;
#else
#ifdef __linux__
        EnterOwnMountNamespace();
#endif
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
    std::string pattern = std::string(PrivateFolderPrefix) + std::string(PrivateFolderSuffixLength, 'X');
    const char* made = mkdtemp(&pattern[0]);
    return made ? made : "";
#endif
}

bool IsPrivateFolderName(const std::string& folder)
{
    const std::string prefix = PrivateFolderPrefix;
    if (folder.size() != prefix.size() + PrivateFolderSuffixLength || folder.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < folder.size(); ++i) {
        const char c = folder[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

void RemoveFolder(const std::string& folder)
{
#ifndef _WIN32
    if (!folder.empty()) rmdir(folder.c_str());
#else
    (void)folder;
#endif
}
