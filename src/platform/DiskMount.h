// The seam through which a disk without a mount is mounted for the copy:
// the system's mount call, or a test's stand-in.
#pragma once
#include <string>

class TMountSeam {
public:
    virtual ~TMountSeam() = default;
    // Mounts the device node read-write on the folder; false on failure.
    virtual bool Mount(const std::string& device, const std::string& folder, const std::string& type) = 0;
    virtual bool Unmount(const std::string& folder) = 0;
};

// The operating system's mount and unmount.
TMountSeam& SystemMountSeam();

// A new private (owner-only) folder for a mount; empty on failure.
std::string MakePrivateFolder();
// True for a folder that MakePrivateFolder makes (of this run or an older
// one that ended without unmounting).
bool IsPrivateFolderName(const std::string& folder);
void RemoveFolder(const std::string& folder);
