// File lengths and positions past 4 GiB (sparse files of 4 GiB and 8 GiB plus
// a small image's length report their whole length, never its low 32 bits),
// and opening inputs and logs by the kind of file without ever blocking.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileAccess.h"
#include "settings/TConfiguration.h"
#include "support/TestFiles.h"

namespace {

const uint64_t FourGiB = 0x100000000ull;

// A file of the given length that holds no data blocks (a hole throughout).
void MakeSparseFile(const std::string& path, uint64_t length)
{
    WriteBinaryFile(path, {});
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0) << path;
}

} // namespace

TEST(FileAccess, LengthsPastFourGiBAreWhole)
{
    const uint64_t lengths[] = {0, 66048, FourGiB - 1, FourGiB, FourGiB + 66048, 2 * FourGiB + 66048};
    for (const uint64_t length : lengths) {
        TTemporaryFolder folder;
        const std::string path = folder.File("sparse.bin");
        MakeSparseFile(path, length);
        FILE* file = fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        uint64_t reported = 1;
        EXPECT_TRUE(PlatformFileLength(file, &reported)) << length;
        EXPECT_EQ(reported, length);
        EXPECT_EQ(GetFileLength(file), length);
        EXPECT_EQ(ftello(file), 0) << "the position goes back to the start";
        fclose(file);
    }
    EXPECT_EQ(GetFileLength(nullptr), 0u);
}

TEST(FileAccess, SeeksPastFourGiB)
{
    TTemporaryFolder folder;
    const std::string path = folder.File("far.bin");
    MakeSparseFile(path, FourGiB + 16);
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(PlatformSeekFile(file, FourGiB + 8));
    ASSERT_EQ(fputc('x', file), 'x');
    ASSERT_TRUE(PlatformSeekFile(file, FourGiB + 8));
    EXPECT_EQ(fgetc(file), 'x');
    ASSERT_TRUE(PlatformSeekFile(file, 8));
    EXPECT_EQ(fgetc(file), 0) << "the low 32 bits of the offset are another place";
    fclose(file);
}

TEST(FileAccess, InputsMustBeRegularFilesAndNeverBlock)
{
    TTemporaryFolder folder;
    WriteTextFile(folder.File("plain.cfg"), "x\n");
    ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        bool opened;
    } table[] = {
        {folder.File("plain.cfg"), true},
        {folder.File("fifo"), false}, // would wait for a writer in fopen
        {folder.Path(), false},       // a directory reads as an empty file
        {"/dev/null", false},
        {folder.File("missing"), false},
    };
    for (const auto& row : table) {
        for (const bool binary : {true, false}) {
            FILE* file = OpenRegularFileForReading(row.path.c_str(), binary);
            EXPECT_EQ(file != nullptr, row.opened) << row.path;
            if (file) {
                EXPECT_EQ(fgetc(file), 'x') << "the file reads normally";
                fclose(file);
            }
        }
    }
}

TEST(FileAccess, LogsNeverBlockAndNeverOverwriteAnInput)
{
    TTemporaryFolder folder;
    const std::string old = folder.File("old.log");
    const std::string image = folder.File("fw.bin");
    const std::string lonelyFifo = folder.File("lonely");
    const std::string readFifo = folder.File("read");
    WriteTextFile(old, "previous run\n");
    WriteTextFile(image, "image bytes");
    ASSERT_EQ(mkfifo(lonelyFifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
    const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    TFileIdentity imageIdentity;
    ASSERT_TRUE(PlatformFileIdentity(image.c_str(), &imageIdentity));
    const std::vector<TFileIdentity> keep = {imageIdentity};
    const struct {
        std::string path;
        bool opened;
    } table[] = {
        {old, true},                    // emptied
        {folder.File("new.log"), true}, // created
        {"/dev/null", true},            // a character device
        {readFifo, true},               // a pipe that has a reader
        {lonelyFifo, false},            // a FIFO without a reader would block
        {folder.Path(), false},
        {image, false}, // an input of the run
        {folder.File("missing/x.log"), false},
    };
    for (const auto& row : table) {
        FILE* file = OpenLogForWriting(row.path.c_str(), keep);
        EXPECT_EQ(file != nullptr, row.opened) << row.path;
        if (file) {
            EXPECT_EQ(fputs("log\n", file), 1) << row.path;
            fclose(file);
        }
    }
    EXPECT_EQ(ReadTextFile(old), "log\n");
    EXPECT_EQ(ReadTextFile(image), "image bytes");
    char piped[8] = {};
    EXPECT_EQ(read(reader, piped, sizeof piped), 4);
    EXPECT_EQ(std::string(piped), "log\n");
    close(reader);

    // The same file under another name is still the same file.
    const std::string alias = folder.File("alias.bin");
    ASSERT_EQ(link(image.c_str(), alias.c_str()), 0);
    EXPECT_EQ(OpenLogForWriting(alias.c_str(), keep), nullptr);
    EXPECT_EQ(ReadTextFile(image), "image bytes");
}
