// Emptying the scratchpad and copying the image onto it, against real
// folders: what is deleted and what stays, links never followed, the
// progress percentages, refused sources and destinations, and the copy that
// relies on the disk already found.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "ScratchpadFixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the copy and clear methods on temporary folders and reads back both the files and the
// console text. ProgressOf collects the percentages from the status lines, which start with a
// carriage return, in the order printed; WritePattern makes the source images. The first tests
// call CopyImageFile and ClearDisk directly, with no provider opened. The CopyImageToDisk tests
// join the steps and need OpenWmi first: a search if no drive is known, then clearing, then the
// copy. The fixture's watched provider counts listings, attaches and releases, which shows whether
// a search was repeated or a folder left attached.
std::vector<int> ProgressOf(const std::string& out)
{
    std::vector<int> percents;
    const std::regex line("\r   Copy file status: ([0-9]+) percent");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        percents.push_back(std::stoi((*it)[1]));
    return percents;
}

// Byte i is i * 13 + 1 cut to 8 bits: 1, 14, 27, and at i = 20 the sum 261 becomes 5. As 13 is
// odd, 256 bytes in a row hold every value once, zero and line ends included, so a copy in text
// mode would show. Size 0 makes an empty file. The path is returned so that the call can stand in
// an initializer.
std::string WritePattern(const std::string& path, size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 1);
    WriteBinaryFile(path, bytes);
    return path;
}

} // namespace

TEST(ScratchpadCopy, ProgressAndContents)
{
    struct TCase {
        size_t size;
        std::vector<int> progress;
    };
    // The copy goes in blocks of 1024 bytes and rounds down after each, with a 0 printed before
    // the first. For 2049 bytes: 1024 / 2049 gives 49, 2048 / 2049 gives 99, and the last single
    // byte gives 100. For 1024 bytes one full block ends the copy, with no second 100 for an empty
    // read.
    const TCase cases[] = {{1000, {0, 100}}, {2049, {0, 49, 99, 100}}, {1024, {0, 100}}, {3073, {0, 33, 66, 99, 100}}};
    for (const TCase& row : cases) {
        TScratchpadFixture f;
        const std::string source = WritePattern(f.folder.File("fw.bin"), row.size);
        const std::string destination = f.folder.File("copy.bin");
        ASSERT_EQ(f.Disk().CopyImageFile(source.c_str(), destination.c_str()), 0u) << row.size;
        EXPECT_EQ(ProgressOf(f.Output()), row.progress) << row.size;
        EXPECT_EQ(ReadTextFile(destination), ReadTextFile(source)) << row.size;
        // The stream's buffer has to be flushed before the file is committed to the disk, and the
        // two messages must come in that order.
        EXPECT_NE(f.Output().find("\n       fflush file : OK\n\n       _commit file to disk : OK\n"),
                  std::string::npos);
    }
}

TEST(ScratchpadCopy, RefusedSourcesAndDestinations)
{
    struct TCase {
        const char* name;
        size_t sourceSize; // 0 with noSource: no file at all
        bool noSource;
        const char* destination; // relative to the folder; nullptr for none
        TResult expected;
        const char* message;
        const char* reason; // the system's reason that follows, when it gives one
    };
    // Empty and missing sources are told apart by message. A reason is expected only where a
    // system call failed; an empty file or an absent name sets no error, so those rows expect no
    // reason line at all.
    const TCase cases[] = {
        {"empty source", 0, false, "copy.bin", 1, "\n       Reading file error\n", ""},
        {"missing source", 0, true, "copy.bin", 1, "\n       Cannot find ", "No such file or directory"},
        {"no destination", 10, false, nullptr, 1, "\n       USB disk firmware image file is not defined \n", ""},
        {"folder in place", 10, false, "taken", 1, "\n       Create file error: ", "Is a directory"},
    };
    for (const TCase& row : cases) {
        TScratchpadFixture f;
        const std::string source = f.folder.File("fw.bin");
        if (!row.noSource) WritePattern(source, row.sourceSize);
        MakeFolders(f.folder.File("taken"));
        const std::string destination = row.destination ? f.folder.File(row.destination) : "";
        // The null pointer itself is passed on for the row without a destination; an empty string
        // would be another input.
        EXPECT_EQ(f.Disk().CopyImageFile(source.c_str(), row.destination ? destination.c_str() : nullptr), row.expected)
            << row.name;
        EXPECT_NE(f.Output().find(row.message), std::string::npos) << row.name << f.Output();
        const bool reasonShown = f.Output().find("       System reason: ") != std::string::npos;
        // Checks absence too: a leftover system error printed after a failure that has none would
        // make this fail.
        EXPECT_EQ(reasonShown, row.reason[0] != '\0') << row.name << f.Output();
        if (row.reason[0] != '\0') {
            EXPECT_NE(f.Output().find("       System reason: " + std::string(row.reason) + "\n"), std::string::npos)
                << row.name << f.Output();
        }
        // The source is examined before the destination is created, so a bad source leaves no
        // empty file behind.
        if (row.destination && std::string(row.destination) == "copy.bin") {
            EXPECT_FALSE(fs::exists(destination)) << row.name << ": no destination made";
        }
    }
    TScratchpadFixture f;
    EXPECT_EQ(f.Disk().CopyImageFile("", "x"), 1u);
    EXPECT_NE(f.Output().find("\n       Local firmware image file is not specified \n"), std::string::npos);
}

// A disk that is full: the block is taken into the stream's buffer, and the
// flush after it fails with the system's reason.
TEST(ScratchpadCopy, FullDiskShowsTheSystemsReason)
{
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TScratchpadFixture f;
    // 100 bytes fit into the stream's buffer, so the write itself succeeds and progress reaches
    // 100 percent before the flush meets the full device. That is why the message below names 100
    // percent.
    const std::string source = WritePattern(f.folder.File("fw.bin"), 100);
    EXPECT_EQ(f.Disk().CopyImageFile(source.c_str(), "/dev/full"), 1u);
    EXPECT_NE(
        f.Output().find("\n       fflush file error at 100 percent\n       System reason: No space left on device\n"),
        std::string::npos)
        << f.Output();
}

TEST(ScratchpadCopy, ExistingLinkAtTheDestinationIsNotFollowed)
{
    TScratchpadFixture f;
    const std::string source = WritePattern(f.folder.File("fw.bin"), 100);
    WriteTextFile(f.folder.File("precious.txt"), "keep me");
    // The target exists and has contents, so opening the link for writing would empty it. The copy
    // has to refuse before that.
    fs::create_symlink(f.folder.File("precious.txt"), f.folder.File("copy.bin"));
    EXPECT_EQ(f.Disk().CopyImageFile(source.c_str(), f.folder.File("copy.bin").c_str()), 1u);
    EXPECT_EQ(ReadTextFile(f.folder.File("precious.txt")), "keep me");
}

TEST(ScratchpadClear, DeletesTopFilesOnlyAndNeverFollowsLinks)
{
    TScratchpadFixture f;
    const std::string disk = f.folder.File("disk");
    const std::string outside = f.folder.File("outside");
    MakeFolders(disk + "/logs");
    MakeFolders(outside + "/folder");
    WriteTextFile(disk + "/old.bin", "old");
    WriteTextFile(disk + "/readonly.bin", "ro");
    // On POSIX systems deleting a file depends on the rights of its folder, not on its own, so a
    // read-only file must go like the others.
    fs::permissions(disk + "/readonly.bin", fs::perms::owner_read);
    WriteTextFile(disk + "/logs/keep.txt", "kept");
    WriteTextFile(outside + "/target.txt", "outside");
    // One link to a file and one to a folder, both leading outside the disk. The links themselves
    // are to be deleted, and what they point to must stay.
    fs::create_symlink(outside + "/target.txt", disk + "/file-link");
    fs::create_symlink(outside + "/folder", disk + "/folder-link");

    EXPECT_EQ(f.Disk().ClearDisk(disk), 0u);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk)) left.push_back(entry.path().filename().string());
    // Comparing the whole list shows at once that both files and both links are gone and that the
    // folder is not.
    EXPECT_EQ(left, std::vector<std::string>{"logs"});
    EXPECT_EQ(ReadTextFile(disk + "/logs/keep.txt"), "kept");
    EXPECT_EQ(ReadTextFile(outside + "/target.txt"), "outside");
    EXPECT_TRUE(fs::is_directory(outside + "/folder"));
    EXPECT_NE(f.Output().find("\n       Delete file OK: " + disk + "/readonly.bin"), std::string::npos);

    // An empty name is reported but still counts as success, and nothing is deleted.
    EXPECT_EQ(f.Disk().ClearDisk(""), 0u);
    EXPECT_NE(f.Output().find("\n       Disk name is not specified.\n"), std::string::npos);
}

TEST(ScratchpadCopyImage, UsesTheDiskFoundAndWritesOnlyIntoItsTopFolder)
{
    struct TCase {
        const char* name;
        std::string fileName;
        TResult expected;
    };
    // In the last three rows the search succeeds and the copy fails, so the expected code comes
    // from the copy step. "logs" already exists as a folder on the disk, so no file of that name
    // can be made.
    const TCase cases[] = {
        {"default name", "zarn_fw.bin", 0},
        {"name with a folder", "../escaped.bin", rcScratchpadCopyFailed},
        {"name that makes the path too long", std::string(300, 'n'), rcScratchpadCopyFailed},
        {"name of a folder on the disk", "logs", rcScratchpadCopyFailed},
    };
    for (const TCase& row : cases) {
        TScratchpadFixture f;
        const std::string mount = f.AddDisk(UsbDisk("sdb", 16, 1048576));
        MakeFolders(mount + "/logs");
        const std::string source = WritePattern(f.folder.File("fw.bin"), 5000);
        ASSERT_EQ(f.Disk().OpenWmi(), 0u);
        f.Disk().SetMinimumSize(1048576);
        ASSERT_EQ(f.Disk().FindUsbDisk(), 0u) << row.name;
        f.Disk().SetImageFileName(row.fileName);
        EXPECT_EQ(f.Disk().CopyImageToDisk(source.c_str()), row.expected) << row.name;
        // The one listing is FindUsbDisk's own. CopyImageToDisk uses the stored drive name, and a
        // second listing would mean it searched again.
        EXPECT_EQ(f.watched->listings, 1) << row.name << ": no new search once the drive is known";
        // Each attached folder has to be released on the failing paths as well, whether the name
        // was refused before or after attaching.
        EXPECT_EQ(f.watched->releases, f.watched->attaches) << row.name;
        EXPECT_FALSE(fs::exists(f.folder.File("escaped.bin"))) << row.name;
        if (row.expected == 0) {
            EXPECT_EQ(ReadTextFile(mount + "/zarn_fw.bin"), ReadTextFile(source));
            EXPECT_NE(f.Output().find("\n     Clear Disk " + mount + "\n     Copy " + source + " to " + mount +
                                      "/zarn_fw.bin : "),
                      std::string::npos);
            EXPECT_NE(f.Output().find("OK"), std::string::npos);
        } else {
            EXPECT_NE(f.Output().find("failed"), std::string::npos) << row.name;
            // The failure line is indented by 3 spaces and the progress line by 5, so this text
            // cannot be met by the progress line.
            EXPECT_NE(f.Output().find("\n   Copy " + source + " to "), std::string::npos) << row.name;
        }
    }
}

TEST(ScratchpadCopyImage, SearchesFirstWhenNoDriveIsKnown)
{
    {
        TScratchpadFixture f;
        const std::string mount = f.AddDisk(UsbDisk("sdb", 16, 1048576));
        const std::string source = WritePattern(f.folder.File("fw.bin"), 10);
        ASSERT_EQ(f.Disk().OpenWmi(), 0u);
        // The source is checked before the disk, so an empty name costs no search: the listing
        // count stays 0.
        EXPECT_EQ(f.Disk().CopyImageToDisk(""), rcFileNotFound);
        EXPECT_EQ(f.watched->listings, 0);
        EXPECT_EQ(f.Disk().CopyImageToDisk(source.c_str()), 0u);
        EXPECT_EQ(f.watched->listings, 1);
        // Position 0 also shows that the refused call above printed nothing.
        EXPECT_EQ(f.Output().find("\n     Finding USB disk...\n"), 0u);
        EXPECT_TRUE(fs::exists(mount + "/zarn_fw.bin"));
    }
    TScratchpadFixture none;
    const std::string source = WritePattern(none.folder.File("fw.bin"), 10);
    ASSERT_EQ(none.Disk().OpenWmi(), 0u);
    // The mount table is emptied after OpenWmi, so the search has to read it when it lists the
    // disks. No mounts is a valid answer with no disks, hence "not found" and not a failed query.
    none.machine.Write("proc/self/mountinfo", "");
    EXPECT_EQ(none.Disk().CopyImageToDisk(source.c_str()), rcScratchpadNotFound);
}
