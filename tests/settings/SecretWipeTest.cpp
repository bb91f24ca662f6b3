// The settings record's secrets once the run is done with them, and the
// text wipes that the command line's copies go through.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/SecretWipe.h"
#include "settings/TConfiguration.h"

TEST(SecretWipe, TheRecordKeepsNoPasswordAndNoUriByte)
{
    TConfiguration configuration;
    ASSERT_EQ(configuration.SetBMCUserName("operator"), rcSuccess);
    ASSERT_EQ(configuration.SetBMCPassword("Secret-Password-1"), rcSuccess);
    ASSERT_EQ(configuration.SetRemoteUri("ftp://fetch:UriPassword@127.0.0.1/images/fw.bin"), rcSuccess);
    const uint8_t protocol = configuration.RemoteUri().Protocol;

    configuration.WipeSecrets();

    EXPECT_STREQ(configuration.BMCPassword(), "");
    const TRemoteUri& uri = configuration.RemoteUri();
    for (size_t index = 0; index < sizeof uri.Uri; ++index) {
        ASSERT_EQ(uri.Uri[index], '\0') << "byte " << index << " of the URI buffer";
    }
    EXPECT_EQ(uri.UriLength, 0);
    // Only the secrets go: what the rest of the run reports stays.
    EXPECT_STREQ(configuration.BMCUserName(), "operator");
    EXPECT_EQ(uri.Protocol, protocol);
}

TEST(SecretWipe, TextWipesKeepWhatTheyMustAndEmptyTheRest)
{
    std::string cut = "-P=Secret-Password-1";
    cut.resize(2);
    WipeSpareCapacity(cut);
    EXPECT_EQ(cut, "-P");

    std::string whole = "-uri=ftp://fetch:pw@127.0.0.1/fw.bin";
    const size_t capacity = whole.capacity();
    WipeString(whole);
    EXPECT_TRUE(whole.empty());
    EXPECT_EQ(whole.capacity(), capacity) << "the wiped buffer is the one kept, not a fresh one";

    unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    WipeMemory(bytes + 2, 4);
    const unsigned char expected[] = {1, 2, 0, 0, 0, 0, 7, 8};
    EXPECT_EQ(memcmp(bytes, expected, sizeof bytes), 0);
}
