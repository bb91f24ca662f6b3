// The Windows halves of opening the log and the scratchpad's image file:
// the log is checked by the identity of the file it opened before it is
// emptied, so an input of the run under any other name stays intact; the
// image file replaces what was there, byte for byte, and a folder in its
// place is refused.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstdio>
#include <windows.h>

#include "platform/FileAccess.h"
#include "platform/FileCommit.h"
#include "support/TestFiles.h"

TEST(WindowsFileOpening, LogsNeverOverwriteAnInputUnderAnyName)
{
    TTemporaryFolder folder;
    const std::string old = folder.File("old.log");
    const std::string image = folder.File("fw.bin");
    const std::string alias = folder.File("alias.bin");
    WriteTextFile(old, "previous run, longer than the new log\n");
    WriteTextFile(image, "image bytes");
    ASSERT_TRUE(CreateHardLinkA(alias.c_str(), image.c_str(), nullptr));
    TFileIdentity imageIdentity;
    ASSERT_TRUE(PlatformFileIdentity(image.c_str(), &imageIdentity));
    const std::vector<TFileIdentity> keep = {imageIdentity};
    const struct {
        std::string path;
        bool opened;
    } table[] = {
        {old, true},                    // emptied
        {folder.File("new.log"), true}, // created
        {"NUL", true},                  // a device
        {folder.Path(), false},
        {image, false},
        {folder.File("FW.BIN"), false}, // the same file in other letters
        {alias, false},                 // and under another name
        {folder.File("missing/x.log"), false},
    };
    for (const auto& row : table) {
        FILE* file = OpenLogForWriting(row.path.c_str(), keep);
        EXPECT_EQ(file != nullptr, row.opened) << row.path;
        if (file) {
            EXPECT_GE(fputs("log\n", file), 0) << row.path;
            fclose(file);
        }
    }
    EXPECT_EQ(ReadTextFile(old), "log\n");
    EXPECT_EQ(ReadTextFile(image), "image bytes");
}

TEST(WindowsFileOpening, ImageFileReplacesWhatWasThereByteForByte)
{
    TTemporaryFolder folder;
    const std::string destination = folder.File("zarn_fw.bin");
    WriteTextFile(destination, "an older and longer image file");
    FILE* file = OpenFileForReplace(destination.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fwrite("a\nb", 1, 3, file), 3u);
    EXPECT_TRUE(CommitFileToDisk(file));
    fclose(file);
    EXPECT_EQ(ReadTextFile(destination), "a\nb");

    MakeFolders(folder.File("taken"));
    EXPECT_EQ(OpenFileForReplace(folder.File("taken").c_str()), nullptr);
    EXPECT_EQ(OpenFileForReplace(folder.File("missing/zarn_fw.bin").c_str()), nullptr);
}
#endif
