// FAT disk images for the emulated USB disk, made and read on the host with
// the system's tools (mkfs.vfat from dosfstools, mcopy, mmd and mattrib from
// mtools), never through a mount.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fatimage {

// Where the filesystem of a partitioned image starts: sector 2048, as
// partitioning tools align the first partition.
constexpr uint64_t PartitionOffsetBytes = 1024 * 1024;

struct TLayout {
    uint64_t filesystemBytes = 0; // the partition's (or the whole disk's) size, a multiple of 512
    bool partitioned = true;      // one partition in a DOS table; false: the filesystem fills the disk
    std::string label;
};

// The filesystem's offset in an image of that layout.
uint64_t FilesystemOffset(const TLayout& layout);
// A new image file (refused when the path exists) with the filesystem made.
[[nodiscard]] bool MakeImage(const std::string& path, const TLayout& layout, std::string& error);
// Copies a host file into the filesystem's folder path ("name", "folder/name").
[[nodiscard]] bool CopyIn(const std::string& image, uint64_t offset, const std::string& source, const std::string& path,
                          std::string& error);
// Copies the filesystem's file at path out to destination (replaced).
[[nodiscard]] bool CopyOut(const std::string& image, uint64_t offset, const std::string& path,
                           const std::string& destination, std::string& error);
[[nodiscard]] bool MakeFolder(const std::string& image, uint64_t offset, const std::string& path, std::string& error);
[[nodiscard]] bool MakeReadOnly(const std::string& image, uint64_t offset, const std::string& path, std::string& error);

// Runs a tool found on PATH (or in the system folders for administrators'
// tools) with these arguments, no shell, its output discarded; false with
// the reason when it cannot start or does not exit 0.
[[nodiscard]] bool RunTool(const std::vector<std::string>& arguments, std::string& error);

} // namespace fatimage
