// The run's copy of its arguments: it keeps every text as typed, while the
// process's own vector loses the -P value and the password of a -uri value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/SecretArguments.h"

TEST(SecretArguments, CopyKeepsTheTextsAndTheProcessVectorHidesTheSecrets)
{
    const struct {
        const char* typed;
        const char* hidden;
    } table[] = {
        {"-P=hunter2", "-P=*******"},
        {"-uri=ftp://bob:hunter2@host/fw.bin", "-uri=ftp://bob:*******@host/fw.bin"},
        {"-uri=http://bob:pw@10.0.0.1:8080/a@b/fw.bin", "-uri=http://bob:**@10.0.0.1:8080/a@b/fw.bin"},
        {"-uri=ftp://bob:@host/fw.bin", "-uri=ftp://bob:@host/fw.bin"},
        {"-uri=tftp://10.0.0.1/fw.bin", "-uri=tftp://10.0.0.1/fw.bin"},
        {"-U=admin", "-U=admin"},
        {"-Pfoo", "-Pfoo"},
        {"-urix=ftp://bob:pw@host/", "-urix=ftp://bob:pw@host/"},
    };
    for (const auto& row : table) {
        std::vector<std::string> words = {"tarvikw32", row.typed};
        std::vector<char*> argv = {&words[0][0], &words[1][0], nullptr};
        TSecretArguments copy(2, argv.data());
        EXPECT_EQ(std::string(argv[1]), row.hidden) << row.typed;
        ASSERT_EQ(copy.Count(), 2);
        EXPECT_EQ(std::string(copy.Vector()[1]), row.typed);
        EXPECT_EQ(std::string(copy.Vector()[0]), "tarvikw32");
        EXPECT_EQ(copy.Vector()[2], nullptr);
    }
}
