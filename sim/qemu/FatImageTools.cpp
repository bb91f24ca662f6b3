// The image is laid out by hand (size, partition table), its filesystem is
// made and filled by the tools: no mount, so no privileges are needed.
#include "FatImageTools.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Builds FAT images by writing only the file size and the partition table itself and leaving the
// filesystem to external programs. MakeImage checks the layout, creates the file and runs
// mkfs.vfat on it; the copy, folder and attribute functions then reach into the image through
// mtools, given the offset that FilesystemOffset returns for the layout. All of them go through
// RunTool, which finds the program, starts it without a shell and waits for it to end.
extern char** environ;

namespace fatimage {

namespace {

constexpr uint64_t SectorBytes = 512;

void PutLittleEndian32(uint8_t* at, uint32_t value)
{
    // The byte order is fixed by the shifts and not by the host: 2048 is stored as 00 08 00 00.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A DOS partition table with one FAT partition from the offset to the end.
void FillPartitionTable(uint8_t (&sector)[SectorBytes], uint64_t filesystemBytes)
{
    // The zeros also count: they leave the other three partition entries empty and the first one
    // not marked as bootable.
    std::memset(sector, 0, sizeof sector);
    PutLittleEndian32(sector + 440, 0x42534D31); // disk signature
    // The table starts at byte 446 and has four entries of 16 bytes, which ends it at 510, where
    // the 55 AA signature follows.
    uint8_t* entry = sector + 446;
    entry[1] = 0xFE, entry[2] = 0xFF, entry[3] = 0xFF; // no CHS addressing
    entry[4] = 0x0E;                                   // FAT, addressed by LBA
    entry[5] = 0xFE, entry[6] = 0xFF, entry[7] = 0xFF;
    // Start and length are counted in sectors: 1048576 / 512 = 2048. The length fits its 32 bits
    // because MakeImage has refused anything larger.
    PutLittleEndian32(entry + 8, static_cast<uint32_t>(PartitionOffsetBytes / SectorBytes));
    PutLittleEndian32(entry + 12, static_cast<uint32_t>(filesystemBytes / SectorBytes));
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

bool CreateSizedFile(const std::string& path, const TLayout& layout, std::string& error)
{
    // O_EXCL makes an existing path an error, so an image in use is never resized or overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // Extends the empty file to its full size; the new range reads as zeros without being written.
    bool written = ::ftruncate(fd, static_cast<off_t>(FilesystemOffset(layout) + layout.filesystemBytes)) == 0;
    if (written && layout.partitioned) {
        uint8_t sector[SectorBytes];
        FillPartitionTable(sector, layout.filesystemBytes);
        written = ::pwrite(fd, sector, sizeof sector, 0) == static_cast<ssize_t>(sizeof sector);
    }
    // The text is made before close, which could change errno.
    if (!written) error = "cannot size " + path + ": " + std::strerror(errno);
    // close stands first so that it runs even when writing failed.
    return ::close(fd) == 0 && written;
}

// mtools' way of naming a filesystem inside an image file at an offset.
std::string InImage(const std::string& image, uint64_t offset)
{
    // With a partition this gives "disk.img@@1048576"; a filesystem at offset 0 needs no suffix.
    return offset == 0 ? image : image + "@@" + std::to_string(offset);
}

// The image has no drive geometry that mtools would check.
std::vector<char*> ToolEnvironment(std::vector<std::string>& storage)
{
    // An inherited setting of the same name is left out, so that the one added below is the only
    // one the tool finds. 18 is the length of the compared text including "=".
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "MTOOLS_SKIP_CHECK=", 18) != 0) storage.emplace_back(*variable);
    }
    storage.emplace_back("MTOOLS_SKIP_CHECK=1");
    std::vector<char*> pointers;
    // Pointers are taken only after the last string was added, since growing the vector moves the
    // strings. They point into storage, which the caller must keep until the tool was started.
    for (std::string& text : storage) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

// The tool's path: itself when it is on PATH, else from the system folders
// that an ordinary user's PATH may leave out.
std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry in PATH stands for the current folder, by POSIX custom.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

} // namespace

uint64_t FilesystemOffset(const TLayout& layout)
{
    return layout.partitioned ? PartitionOffsetBytes : 0;
}

bool RunTool(const std::vector<std::string>& arguments, std::string& error)
{
    const std::string tool = arguments.empty() ? "" : FindTool(arguments[0]);
    if (tool.empty()) {
        error = (arguments.empty() ? std::string("no tool") : arguments[0]) + " is not installed";
        return false;
    }
    // argv wants writable characters, so it points into this copy and not into the caller's
    // strings.
    std::vector<std::string> argumentStorage(arguments);
    std::vector<char*> argv;
    for (std::string& argument : argumentStorage) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    std::vector<std::string> environmentStorage;
    std::vector<char*> environment = ToolEnvironment(environmentStorage);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as its input a tool that asks a question reads end of file instead of waiting
    // for a terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn returns the error number itself, which is why the message below uses started and
    // not errno.
    const int started = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        error = "cannot start " + tool + ": " + std::strerror(started);
        return false;
    }
    int status = 0;
    // A signal handled by this process can interrupt the wait; the child is still running then and
    // must be waited for again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit status and is reported as -1.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    error = arguments[0] + " failed (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return false;
}

bool MakeImage(const std::string& path, const TLayout& layout, std::string& error)
{
    // Comes before the file is created, so a refused layout leaves nothing behind.
    if (layout.filesystemBytes == 0 || layout.filesystemBytes % SectorBytes != 0 ||
        layout.filesystemBytes / SectorBytes > 0xFFFFFFFFu) {
        error = "no FAT image of " + std::to_string(layout.filesystemBytes) + " bytes";
        return false;
    }
    if (!CreateSizedFile(path, layout, error)) return false;
    std::vector<std::string> arguments{"mkfs.vfat", "-n", layout.label};
    // mkfs.vfat takes the offset in sectors, here 2048.
    if (layout.partitioned) arguments.insert(arguments.end(), {"--offset", std::to_string(PartitionOffsetBytes / 512)});
    // The size is given in blocks of 1024 bytes: 67108864 bytes become 65536.
    arguments.insert(arguments.end(), {path, std::to_string(layout.filesystemBytes / 1024)});
    // When formatting fails the file is removed, as it would otherwise make the next attempt fail
    // on O_EXCL.
    if (RunTool(arguments, error)) return true;
    ::unlink(path.c_str());
    return false;
}

bool CopyIn(const std::string& image, uint64_t offset, const std::string& source, const std::string& path,
            std::string& error)
{
    // The two options let mcopy overwrite without asking; "::" stands for the image named by -i.
    return RunTool({"mcopy", "-n", "-o", "-i", InImage(image, offset), source, "::" + path}, error);
}

bool CopyOut(const std::string& image, uint64_t offset, const std::string& path, const std::string& destination,
             std::string& error)
{
    return RunTool({"mcopy", "-n", "-o", "-i", InImage(image, offset), "::" + path, destination}, error);
}

bool MakeFolder(const std::string& image, uint64_t offset, const std::string& path, std::string& error)
{
    return RunTool({"mmd", "-i", InImage(image, offset), "::" + path}, error);
}

bool MakeReadOnly(const std::string& image, uint64_t offset, const std::string& path, std::string& error)
{
    return RunTool({"mattrib", "-i", InImage(image, offset), "+r", "::" + path}, error);
}

} // namespace fatimage
