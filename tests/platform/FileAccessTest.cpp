// File lengths and positions past 4 GiB: sparse files of 4 GiB and 8 GiB plus
// a small image's length must report their whole length, never its low 32 bits.
#include <gtest/gtest.h>

#include <cstdio>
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
