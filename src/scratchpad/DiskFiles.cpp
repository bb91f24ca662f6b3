// No header of its own: part of TScratchpadDisk (scratchpad/TScratchpadDisk.h).
// The members that empty the scratchpad's top folder and copy the image onto
// it in 1024-byte blocks, flushed after each block and committed to the
// device at the end: the BMC reads the disk's raw blocks and never sees what
// only sits in the host's cache.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "output/PercentLine.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "platform/FileCommit.h"
#include "platform/FileHandle.h"
#include "platform/PieceReader.h"
#include "platform/SystemError.h"
#include "scratchpad/ShownText.h"
#include "scratchpad/TScratchpadDisk.h"
#include "base/TPlainImageFile.h"
#include "base/TextValues.h"

namespace fs = std::filesystem;

namespace {

const size_t CopyBlockLength = 1024;
const char* const ReadingFileError = "\n       Reading file error\n";
// The carriage return makes each new percentage overwrite the one before it on the same line.
const char* const CopyStatusLine = "\r   Copy file status: %d percent";

const char* const ReasonIndent = "       ";

// Gives the provider's folder back (unmounting what it mounted) on every way out.
struct TFolderRelease {
    // Borrowed, not owned; the provider has to outlive this object. Null is allowed.
    TInstrumentation* instrumentation;
    ~TFolderRelease()
    {
        if (instrumentation) instrumentation->ReleaseFolder();
    }
};

// A drive's top folder (E:\) already ends with the separator.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    // With the Windows separator, "E:\" and "a.ima" give "E:\a.ima", while a folder "E:\x" gets
    // the separator added first.
    const char separator = static_cast<char>(fs::path::preferred_separator);
    if (!folder.empty() && folder.back() == separator) return folder + name;
    return folder + separator + name;
}

// A plain name: the image is written into the top folder and nowhere else.
bool IsPlainFileName(const std::string& name)
{
    // Both slashes are refused on every platform, and the colon keeps out drive prefixes such as
    // "D:a.ima".
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find(':') == std::string::npos;
}

} // namespace

TResult TScratchpadDisk::CopyImageToDisk(TImageSource& source)
{
    return CopyOntoDisk(&source, source.Name());
}

TResult TScratchpadDisk::CopyImageToDisk(const char* sourcePath)
{
    if (IsEmptyText(sourcePath)) return rcFileNotFound;
    return CopyOntoDisk(nullptr, sourcePath);
}

TResult TScratchpadDisk::CopyOntoDisk(TImageSource* source, const char* sourcePath)
{
    if (!gMessenger) return rcInternalError;
    if (driveName.empty()) {
        gMessenger->Print(levelDetail, "\n     Finding USB disk...\n");
        const TResult found = SearchDisk();
        if (found != rcSuccess) return found;
    }
    gMessenger->Print(levelDetail, "\n     Clear Disk %s", ShownPath(driveName).c_str());
    std::string folder;
    if (!instrumentation || instrumentation->AttachFolder(driveName, folder) != instrumentOk) return rcComWmiFailed;
    const TFolderRelease release{instrumentation.get()};
    return CopyToAttachedFolder(source, sourcePath, folder);
}

TResult TScratchpadDisk::CopyToAttachedFolder(TImageSource* source, const char* sourcePath, const std::string& folder)
{
    ClearDisk(folder);
    const std::string destination = JoinPath(folder, imageFileName);
    const std::string shownSource = ShownPath(sourcePath);
    const std::string shownDestination = ShownPath(destination);
    gMessenger->Print(levelDetail, "\n     Copy %s to %s : ", shownSource.c_str(), shownDestination.c_str());
    const bool allowed = IsPlainFileName(imageFileName) && destination.size() <= MaxDestinationLength;
    TResult copied = rcFailed;
    if (allowed) {
        copied = source ? CopyImageFile(*source, destination.c_str()) : CopyImageFile(sourcePath, destination.c_str());
    }
    // The image itself changed since it was validated: another copy would
    // carry the same bytes.
    if (copied == rcInterrupted || copied == rcErrorInFile) return copied;
    if (copied == rcSuccess && source) copied = CheckCopyOnDisk(*source, destination.c_str());
    if (copied != rcSuccess) {
        gMessenger->Print(levelDetail, "failed");
        gMessenger->Print(levelStatus, "\n   Copy %s to %s failed\n", shownSource.c_str(), shownDestination.c_str());
        return rcScratchpadCopyFailed;
    }
    gMessenger->Print(levelDetail, "OK");
    return rcSuccess;
}

TResult TScratchpadDisk::CheckCopyOnDisk(TImageSource& source, const char* destinationPath)
{
    ClearSystemError();
    const TFileHandle copy(OpenRegularFileForReading(destinationPath, true));
    if (!copy) {
        const int error = LastSystemError();
        gMessenger->Print(levelDetail, "\n       Cannot read back %s \n", ShownPath(destinationPath).c_str());
        gMessenger->PrintSystemReason(ReasonIndent, error);
    }
    return source.CheckCopy(copy.get());
}

// Works as far as it can: a file that cannot be deleted is reported and the next one is tried, and
// rcSuccess is returned in any case.
TResult TScratchpadDisk::ClearDisk(const std::string& drive)
{
    if (!gMessenger) return rcSuccess;
    if (drive.empty()) {
        gMessenger->Print(levelDetail, "\n       Disk name is not specified.\n");
        return rcSuccess;
    }
    std::error_code error;
    // The error-code forms keep the filesystem library from throwing on an unreadable folder or a
    // removed disk; such an error ends the loop instead.
    for (fs::directory_iterator it(drive, error), end; !error && it != end; it.increment(error)) {
        const std::string path = JoinPath(drive, it->path().filename().string());
        // The entry itself, never what a link points at: a link is deleted,
        // not followed, and folders stay with their contents.
        std::error_code status;
        const fs::file_status entry = fs::symlink_status(path, status);
        // An entry whose status cannot be read is left alone.
        if (status || fs::is_directory(entry)) continue;
        // Windows does not delete a file marked read-only, so the write permission is added first.
        // If that fails, the removal below is still tried and reports the outcome.
        if (fs::is_regular_file(entry) && (entry.permissions() & fs::perms::owner_write) == fs::perms::none)
            fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, status);
        // Kept apart from error, which controls the loop, so one failed removal does not stop the
        // rest.
        std::error_code removal;
        const bool removed = fs::remove(path, removal);
        gMessenger->Print(levelDetail, removed ? "\n       Delete file OK: %s" : "\n       Delete file error: %s",
                          ShownPath(path).c_str());
    }
    return rcSuccess;
}

TResult TScratchpadDisk::CopyImageFile(const char* sourcePath, const char* destinationPath)
{
    if (!gMessenger) return rcInternalError;
    if (IsEmptyText(sourcePath)) {
        gMessenger->Print(levelDetail, "\n       Local firmware image file is not specified \n");
        return rcFailed;
    }
    if (IsEmptyText(destinationPath)) {
        gMessenger->Print(levelDetail, "\n       USB disk firmware image file is not defined \n");
        return rcFailed;
    }
    ClearSystemError();
    TFileHandle opened(OpenRegularFileForReading(sourcePath, true));
    if (!opened) {
        const int error = LastSystemError();
        gMessenger->Print(levelDetail, "\n       Cannot find %s \n", ShownPath(sourcePath).c_str());
        gMessenger->PrintFailureReason(ReasonIndent, error);
        return rcFailed;
    }
    TPlainImageFile source(std::move(opened), sourcePath);
    return CopyImageFile(source, destinationPath);
}

TResult TScratchpadDisk::CopyImageFile(TImageSource& source, const char* destinationPath)
{
    if (!gMessenger) return rcInternalError;
    if (IsEmptyText(destinationPath)) {
        gMessenger->Print(levelDetail, "\n       USB disk firmware image file is not defined \n");
        return rcFailed;
    }
    const uint64_t length = source.Length();
    if (length == 0 || !source.Rewind()) {
        gMessenger->Print(levelDetail, "%s", ReadingFileError);
        return rcFailed;
    }
    ClearSystemError();
    TFileHandle destination(OpenFileForReplace(destinationPath));
    if (!destination) {
        const int error = LastSystemError();
        gMessenger->Print(levelDetail, "\n       Create file error: %s \n", ShownPath(destinationPath).c_str());
        gMessenger->PrintFailureReason(ReasonIndent, error);
        return rcFailed;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[CopyBlockLength]);
    if (!buffer) {
        gMessenger->Print(levelDetail, "\r   Allocate memory failed");
        return rcOutOfMemory;
    }
    TPieceReader pieces(ReadImagePiece, &source, length, CopyBlockLength);
    TPercentLine percent(*gMessenger, CopyStatusLine);
    percent.Start();
    while (pieces.HasNext()) {
        // The copy runs before flashing, where an interrupt ends the update.
        if (interruptCheck() != rcSuccess) return rcInterrupted;
        const size_t block = pieces.NextLength();
        if (!pieces.ReadNext(buffer.get())) {
            gMessenger->Print(levelDetail, "%s", ReadingFileError);
            return rcFailed;
        }
        ClearSystemError();
        const size_t written = fwrite(buffer.get(), 1, block, destination.get());
        if (written != block) {
            const int error = LastSystemError();
            gMessenger->Print(levelDetail, "\n       Writing file error\n");
            gMessenger->Print(levelDetail, "       Number of bytes written = %d, Number of bytes per read/write = %d\n",
                              static_cast<int>(written), static_cast<int>(block));
            gMessenger->PrintFailureReason(ReasonIndent, error);
            return rcFailed;
        }
        percent.Show(pieces.BytesRead(), length);
        ClearSystemError();
        if (fflush(destination.get()) != 0) {
            const int error = LastSystemError();
            gMessenger->Print(levelDetail, "\n       fflush file error at %d percent\n", percent.Shown());
            gMessenger->PrintFailureReason(ReasonIndent, error);
            return rcFailed;
        }
    }
    gMessenger->Print(levelDetail, "\n       fflush file : OK\n");
    ClearSystemError();
    if (!CommitFileToDisk(destination.get())) {
        const int error = LastSystemError();
        gMessenger->Print(levelDetail, "\n       _commit file to disk error\n");
        gMessenger->PrintFailureReason(ReasonIndent, error);
        return rcFailed;
    }
    gMessenger->Print(levelDetail, "\n       _commit file to disk : OK\n");
    return source.CheckPass();
}
