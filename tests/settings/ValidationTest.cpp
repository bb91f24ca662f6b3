// The validators of file names, BMC addresses and remote URIs.
#include <gtest/gtest.h>

#include <string>

#include "settings/Validation.h"

namespace {

struct TTextCase {
    const char* text;
    TResult expected;
};

struct TUriCase {
    const char* uri;
    TResult expected;
    int protocol; // checked when the URI is valid
};

} // namespace

TEST(FileNameText, RefusesOnlyTheForbiddenCharacters)
{
    const struct {
        const char* text;
        bool valid;
    } table[] = {
        {"C:\\images\\fw.bin", true},
        {"", true},
        {"fw 1.bin", true},
        {"dir/fw-1_(a).bin", true},
        {"fw+1.bin", false},
        {"a;b", false},
        {"[x]", false},
        {"a*b", false},
        {"a?b", false},
        {"a,b", false},
        {"a=b", false},
        {"x]", false},
    };
    for (const auto& row : table) EXPECT_EQ(IsValidFileNameText(row.text), row.valid) << row.text;
    EXPECT_FALSE(IsValidFileNameText(nullptr));
}

TEST(IpAddress, Ipv4TextNeedsDigitsAndThreeDots)
{
    const TTextCase table[] = {
        {"192.168.0.1", rcSuccess},     {"999.1.1.1", rcSuccess},           {"1..2.3", rcSuccess},
        {"192.168.0", rcInvalidFormat}, {"192.168.0.1.5", rcInvalidFormat}, {"10.0.0.x", rcInvalidFormat},
        {"", rcInvalidFormat},          {" 10.0.0.1", rcInvalidFormat},     {"10.0.0.1 ", rcInvalidFormat},
    };
    for (const TTextCase& row : table) EXPECT_EQ(ValidateIpAddress(row.text), row.expected) << row.text;
    EXPECT_EQ(ValidateIpAddress(nullptr), rcInvalidFormat);
}

TEST(IpAddress, Ipv6ColonsPiecesAndZone)
{
    const TTextCase table[] = {
        {"fe80::1", rcSuccess},
        {"1:2:3:4:5:6:7:8", rcSuccess},
        {"::", rcSuccess},
        {"::ffff:10.0.0.1", rcSuccess},
        {"FE80::abcd", rcSuccess},
        {"fe80::1%3", rcSuccess},
        {"fe80::1%14", rcSuccess},
        {"fe80::1%014", rcSuccess},
        {"1:2:3:4:5:6:7:8:9", rcInvalidFormat},
        {"1:2:3:4:5:6:7", rcInvalidFormat},
        {"1::2::3", rcInvalidFormat},
        {"1:::2", rcInvalidFormat},
        {"12345::1", rcInvalidFormat},
        {"fe80::g", rcInvalidFormat},
        {"10.0.0.1::1", rcInvalidFormat},
        {"::ffff:10.0.1", rcInvalidFormat},
        {"fe80::1%0", rcOutOfRange},
        {"fe80::1%15", rcOutOfRange},
        {"fe80::1%", rcOutOfRange},
        {"fe80::1%99999999999", rcOutOfRange},
        {"fe80::1%x", rcInvalidFormat},
        {"fe80::1%1x", rcInvalidFormat},
    };
    for (const TTextCase& row : table) EXPECT_EQ(ValidateIpAddress(row.text), row.expected) << row.text;
}

TEST(RemoteUri, AcceptsKnownSchemesWithValidAuthority)
{
    const TUriCase table[] = {
        {"tftp://192.168.0.10/images/fw.bin", rcSuccess, protocolTftp},
        {"ftp://user@host:2121/x.bin", rcSuccess, protocolFtp},
        {"ftp://user:secret@host:2121/x.bin", rcSuccess, protocolFtp},
        {"ftp://user:secret@host/x.bin", rcSuccess, protocolFtp},
        {"HTTP://host", rcSuccess, protocolHttp},
        {"http://host:65535/", rcSuccess, protocolHttp},
        {"Tftp://host:1", rcSuccess, protocolTftp},
        {"http://host:0", rcInvalidFormat, 0},
        {"http://host:65536", rcInvalidFormat, 0},
        {"http://host:/fw.bin", rcInvalidFormat, 0},
        {"http:/host/fw.bin", rcInvalidFormat, 0},
        {"http:///fw.bin", rcInvalidFormat, 0},
        {"http://user@/fw.bin", rcInvalidFormat, 0},
        {"http://[fe80::1]/fw.bin", rcInvalidFormat, 0},
        {"http://[fe80::1]:80/fw.bin", rcInvalidFormat, 0},
        {"sftp://host/fw.bin", rcInvalidFormat, 0},
        {"sftp://host:22/fw.bin", rcInvalidFormat, 0},
        {"http://host:8a/fw.bin", rcInvalidFormat, 0},
        {"http://a@b@host/fw.bin", rcSuccess, protocolHttp},
    };
    for (const TUriCase& row : table) {
        TRemoteUri record;
        record.Protocol = 7;
        EXPECT_EQ(SetRemoteUri(record, row.uri), row.expected) << row.uri;
        EXPECT_STREQ(record.Uri, row.uri);
        EXPECT_EQ(record.UriLength, static_cast<int32_t>(std::string(row.uri).size())) << row.uri;
        if (row.expected == rcSuccess) {
            EXPECT_EQ(record.Protocol, row.protocol) << row.uri;
        }
    }
}

TEST(RemoteUri, KeepsTheTextAndLength)
{
    TRemoteUri record;
    ASSERT_EQ(SetRemoteUri(record, "tftp://192.168.0.10/images/fw.bin"), rcSuccess);
    EXPECT_EQ(record.UriLength, 33);
    EXPECT_EQ(record.Protocol, protocolTftp);
}

TEST(RemoteUri, RefusesPiecesBeyondTheirLimits)
{
    const std::string host59(59, 'h');
    const std::string host60(60, 'h');
    const std::string scheme64 = std::string(60, 'x') + "http";
    TRemoteUri record;
    EXPECT_EQ(SetRemoteUri(record, ("http://" + host59 + "/a").c_str()), rcSuccess);
    EXPECT_EQ(SetRemoteUri(record, ("http://" + host60 + "/a").c_str()), rcInvalidFormat);
    EXPECT_EQ(SetRemoteUri(record, ("http://host:" + std::string(63, '0') + "1/a").c_str()), rcInvalidFormat);
    EXPECT_EQ(SetRemoteUri(record, (scheme64 + "://host/a").c_str()), rcInvalidFormat);
}

TEST(RemoteUri, LongerThanTheFieldIsRefusedNotCut)
{
    const std::string prefix = "http://host/";
    const std::string fits = prefix + std::string(512 - prefix.size(), 'a');
    const std::string tooLong = fits + "b";
    TRemoteUri record;
    EXPECT_EQ(SetRemoteUri(record, fits.c_str()), rcSuccess);
    EXPECT_EQ(record.UriLength, 512);
    EXPECT_EQ(SetRemoteUri(record, tooLong.c_str()), rcOutOfRange);
    EXPECT_EQ(record.UriLength, 0);
    EXPECT_STREQ(record.Uri, "");
}

TEST(RemoteUri, ClearsTheRecordEveryTime)
{
    TRemoteUri record;
    ASSERT_EQ(SetRemoteUri(record, "http://host/fw.bin"), rcSuccess);
    ASSERT_EQ(record.Protocol, protocolHttp);
    EXPECT_EQ(SetRemoteUri(record, "nothing"), rcInvalidFormat);
    EXPECT_EQ(record.Protocol, 0);
    EXPECT_STREQ(record.Uri, "nothing");
    EXPECT_EQ(SetRemoteUri(record, nullptr), rcInvalidFormat);
    EXPECT_EQ(record.UriLength, 0);
}
