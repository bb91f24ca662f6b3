// The image URI as the simulated BMC takes it apart: scheme, credentials,
// host, port and file, and the URIs it must refuse before any connection.
#include <gtest/gtest.h>

#include "TDownloadUri.h"

namespace {

struct TUriCase {
    const char* uri;
    TDownloadScheme scheme;
    bool hasUser;
    const char* user;
    const char* password;
    const char* host;
    uint16_t port;
    const char* rawPath;
    const char* filePath;
};

const TUriCase Accepted[] = {
    {"tftp://127.0.0.1/images/fw.bin", TDownloadScheme::tftp, false, "", "", "127.0.0.1", 69, "/images/fw.bin",
     "images/fw.bin"},
    {"TFTP://127.0.0.1:6969/fw.bin", TDownloadScheme::tftp, false, "", "", "127.0.0.1", 6969, "/fw.bin", "fw.bin"},
    {"ftp://127.0.0.1/fw.bin", TDownloadScheme::ftp, false, "", "", "127.0.0.1", 21, "/fw.bin", "fw.bin"},
    {"ftp://user@host:2121/x.bin", TDownloadScheme::ftp, true, "user", "", "host", 2121, "/x.bin", "x.bin"},
    {"ftp://user:pa:ss@host/x.bin", TDownloadScheme::ftp, true, "user", "pa:ss", "host", 21, "/x.bin", "x.bin"},
    {"ftp://us%40er:p%2Fw@host/dir/my%20fw.bin", TDownloadScheme::ftp, true, "us@er", "p/w", "host", 21,
     "/dir/my%20fw.bin", "dir/my fw.bin"},
    {"ftp://a@b@host/x", TDownloadScheme::ftp, true, "a@b", "", "host", 21, "/x", "x"},
    {"HTTP://host", TDownloadScheme::http, false, "", "", "host", 80, "/", ""},
    {"http://u:p@localhost:8080/a/b.bin?v=1", TDownloadScheme::http, true, "u", "p", "localhost", 8080, "/a/b.bin?v=1",
     "a/b.bin?v=1"},
};

TEST(DownloadUri, AcceptedUrisGiveEveryPart)
{
    for (const TUriCase& c : Accepted) {
        SCOPED_TRACE(c.uri);
        TDownloadTarget target;
        std::string reason;
        ASSERT_TRUE(ParseDownloadUri(c.uri, target, reason)) << reason;
        EXPECT_EQ(target.scheme, c.scheme);
        EXPECT_EQ(target.hasUser, c.hasUser);
        EXPECT_EQ(target.user, c.user);
        EXPECT_EQ(target.password, c.password);
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.rawPath, c.rawPath);
        EXPECT_EQ(target.filePath, c.filePath);
    }
}

struct TRefusedCase {
    const char* uri;
    const char* reason;
};

const TRefusedCase Refused[] = {
    {"127.0.0.1/fw.bin", "no scheme"},
    {"gopher://127.0.0.1/fw.bin", "unsupported scheme"},
    {"tftp://127.0.0.1:0/fw.bin", "bad port"},
    {"tftp://127.0.0.1:65536/fw.bin", "bad port"},
    {"tftp://127.0.0.1:/fw.bin", "bad port"},
    {"tftp://127.0.0.1:69x/fw.bin", "bad port"},
    {"tftp:///fw.bin", "bad host"},
    {"tftp://[::1]:69/fw.bin", "bad host"},
    {"http://[::1]/fw.bin", "bad port"},
    {"tftp://127.0.0.1/", "no file name"},
    {"ftp://127.0.0.1", "no file name"},
    {"ftp://127.0.0.1/fw.bin%0D%0ADELE%20x", "bad path"},
    {"ftp://us%0Aer:pw@127.0.0.1/fw.bin", "malformed user or password"},
    {"ftp://user:p%0d%0aw@127.0.0.1/fw.bin", "malformed user or password"},
    {"ftp://user:pw%4@127.0.0.1/fw.bin", "malformed user or password"},
    {"http://127.0.0.1/a b.bin", "bad path"},
    {"http://127.0.0.1/a%zz.bin", "bad path"},
};

TEST(DownloadUri, RefusedUrisSayWhy)
{
    for (const TRefusedCase& c : Refused) {
        SCOPED_TRACE(c.uri);
        TDownloadTarget target;
        std::string reason;
        EXPECT_FALSE(ParseDownloadUri(c.uri, target, reason));
        EXPECT_EQ(reason, c.reason);
    }
}

TEST(DownloadUri, SchemeNamesRoundTrip)
{
    const TDownloadScheme schemes[] = {TDownloadScheme::tftp, TDownloadScheme::ftp, TDownloadScheme::http};
    for (TDownloadScheme scheme : schemes) {
        TDownloadTarget target;
        std::string reason;
        const std::string uri = std::string(DownloadSchemeName(scheme)) + "://h/f";
        ASSERT_TRUE(ParseDownloadUri(uri, target, reason)) << uri;
        EXPECT_EQ(target.scheme, scheme) << uri;
    }
}

} // namespace
