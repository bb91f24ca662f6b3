// The wire formats of the download clients, checked byte for byte without a
// server: tftp packets, ftp passive replies, the http request and response head.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TFtpClient.h"
#include "THttpClient.h"
#include "TTftpPackets.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(TftpPackets, EncodedPacketsHaveTheirExactBytes)
{
    EXPECT_EQ(EncodeTftpReadRequest("dir/fw.bin", false), Bytes(std::string("\0\1dir/fw.bin\0octet\0", 19)));
    EXPECT_EQ(EncodeTftpReadRequest("f", true), Bytes(std::string("\0\1f\0octet\0tsize\0"
                                                                  "0\0",
                                                                  18)));
    EXPECT_EQ(EncodeTftpAck(0x1234), Bytes(std::string("\0\4\x12\x34", 4)));
    EXPECT_EQ(EncodeTftpAck(0), Bytes(std::string("\0\4\0\0", 4)));
    EXPECT_EQ(EncodeTftpError(5, "Unknown transfer ID"), Bytes(std::string("\0\5\0\5Unknown transfer ID\0", 24)));
}

TEST(TftpPackets, DataAndErrorPacketsDecode)
{
    std::vector<uint8_t> data = Bytes(std::string("\0\3\xFF\xFE", 4));
    data.resize(TftpMaxPacketSize, 0xAB);
    TTftpPacket packet;
    ASSERT_TRUE(DecodeTftpPacket(data.data(), data.size(), packet));
    EXPECT_EQ(packet.opcode, tftpData);
    EXPECT_EQ(packet.number, 0xFFFE);
    EXPECT_EQ(packet.dataLength, TftpBlockSize);
    EXPECT_EQ(packet.data, data.data() + 4);

    const std::vector<uint8_t> emptyData = Bytes(std::string("\0\3\0\7", 4));
    ASSERT_TRUE(DecodeTftpPacket(emptyData.data(), emptyData.size(), packet));
    EXPECT_EQ(packet.number, 7);
    EXPECT_EQ(packet.dataLength, 0u);

    const std::vector<uint8_t> error = Bytes(std::string("\0\5\0\1File not found\0", 19));
    ASSERT_TRUE(DecodeTftpPacket(error.data(), error.size(), packet));
    EXPECT_EQ(packet.opcode, tftpError);
    EXPECT_EQ(packet.number, tftpErrorFileNotFound);
    EXPECT_EQ(packet.errorText, "File not found");

    const std::vector<uint8_t> unterminated = Bytes(std::string("\0\5\0\2denied", 10));
    ASSERT_TRUE(DecodeTftpPacket(unterminated.data(), unterminated.size(), packet));
    EXPECT_EQ(packet.errorText, "denied");
}

TEST(TftpPackets, OptionAcknowledgementGivesTheSize)
{
    const std::vector<uint8_t> oack = Bytes(std::string("\0\6TSIZE\0"
                                                        "300001\0blksize\0"
                                                        "512\0",
                                                        27));
    TTftpPacket packet;
    ASSERT_TRUE(DecodeTftpPacket(oack.data(), oack.size(), packet));
    EXPECT_EQ(packet.opcode, tftpOptionAck);
    ASSERT_EQ(packet.options.size(), 2u);
    uint64_t size = 0;
    ASSERT_TRUE(FindTftpTransferSize(packet, size));
    EXPECT_EQ(size, 300001u);

    const std::vector<uint8_t> noSize = Bytes(std::string("\0\6blksize\0"
                                                          "512\0",
                                                          14));
    ASSERT_TRUE(DecodeTftpPacket(noSize.data(), noSize.size(), packet));
    EXPECT_FALSE(FindTftpTransferSize(packet, size));

    const std::vector<uint8_t> badSize = Bytes(std::string("\0\6tsize\0"
                                                           "12x\0",
                                                           12));
    ASSERT_TRUE(DecodeTftpPacket(badSize.data(), badSize.size(), packet));
    EXPECT_FALSE(FindTftpTransferSize(packet, size));
}

TEST(TftpPackets, MalformedPacketsAreRefused)
{
    const std::string cases[] = {
        std::string("\0", 1),         // no opcode
        std::string("\0\3\0", 3),     // DATA without a whole block number
        std::string("\0\4\0\1\0", 5), // ACK with a tail
        std::string("\0\7\0\1", 4),   // unknown opcode
        std::string("\0\6tsize\0"
                    "10",
                    10),             // option value without its zero
        std::string("\0\6tsize", 7), // option name without its zero
    };
    for (const std::string& c : cases) {
        TTftpPacket packet;
        EXPECT_FALSE(DecodeTftpPacket(reinterpret_cast<const uint8_t*>(c.data()), c.size(), packet)) << c.size();
    }
    std::vector<uint8_t> oversized(TftpMaxPacketSize + 1, 0);
    oversized[1] = tftpData;
    TTftpPacket packet;
    EXPECT_FALSE(DecodeTftpPacket(oversized.data(), oversized.size(), packet));
}

TEST(FtpPassiveReply, PortIsTakenFromPasvAndEpsv)
{
    struct TCase {
        int code;
        const char* text;
        bool accepted;
        uint16_t port;
    };
    const TCase cases[] = {
        {227, "227 Entering Passive Mode (127,0,0,1,195,80).", true, 50000},
        {227, "227 Entering Passive Mode (10,9,8,7,0,21)", true, 21},
        {229, "229 Entering extended passive mode (|||40123|).", true, 40123},
        {227, "227 Entering Passive Mode (127,0,0,1,256,80)", false, 0},
        {227, "227 Entering Passive Mode (127,0,0,1,195)", false, 0},
        {227, "227 Entering Passive Mode 127,0,0,1,195,80", false, 0},
        {227, "227 Entering Passive Mode (127,0,0,1,0,0)", false, 0},
        {229, "229 Extended (|||0|)", false, 0},
        {229, "229 Extended (|||65536|)", false, 0},
        {229, "229 Extended (||1|2|)", false, 0},
        {500, "500 EPSV not understood", false, 0},
        {502, "502 Command not implemented (|||2121|)", false, 0},
    };
    for (const TCase& c : cases) {
        uint16_t port = 0;
        EXPECT_EQ(ParsePassivePort(c.code, c.text, port), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(HttpRequest, Base64OfCredentials)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"\xff\xfe", "//4="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase64(c.first), c.second) << c.first;
    }
}

TEST(HttpRequest, RequestCarriesHostCredentialsAndRange)
{
    TDownloadTarget target;
    target.host = "127.0.0.1";
    target.port = 8080;
    target.rawPath = "/dir/fw%20a.bin";
    EXPECT_EQ(BuildHttpRequest(target, 0),
              "GET /dir/fw%20a.bin HTTP/1.0\r\nHost: 127.0.0.1:8080\r\nUser-Agent: bmcsim\r\nAccept: */*\r\n"
              "Connection: close\r\n\r\n");
    target.port = 80;
    target.hasUser = true;
    target.user = "Aladdin";
    target.password = "open sesame";
    EXPECT_EQ(BuildHttpRequest(target, 1234),
              "GET /dir/fw%20a.bin HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: bmcsim\r\nAccept: */*\r\n"
              "Connection: close\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nRange: bytes=1234-\r\n\r\n");
}

TEST(HttpResponse, StatusLineAndHeaders)
{
    struct TStatusCase {
        const char* line;
        bool accepted;
        int status;
    };
    const TStatusCase statusCases[] = {
        {"HTTP/1.1 200 OK", true, 200}, {"HTTP/1.0 404 Not Found", true, 404},
        {"HTTP/1.1 206", true, 206},    {"HTTP/2 200 OK", false, 0},
        {"HTTP/1.1 20 OK", false, 0},   {"HTTP/1.1 2000 OK", false, 0},
        {"ICY 200 OK", false, 0},       {"", false, 0},
    };
    for (const TStatusCase& c : statusCases) {
        THttpResponseHead head;
        EXPECT_EQ(ParseHttpStatusLine(c.line, head), c.accepted) << c.line;
        EXPECT_EQ(head.status, c.status) << c.line;
    }

    THttpResponseHead head;
    ParseHttpHeaderLine("content-LENGTH:  300001 ", head);
    ParseHttpHeaderLine("Content-Range: bytes 1000-300000/300001", head);
    ParseHttpHeaderLine("X-Other: 5", head);
    EXPECT_TRUE(head.hasLength);
    EXPECT_EQ(head.contentLength, 300001u);
    EXPECT_TRUE(head.hasRange);
    EXPECT_EQ(head.rangeFirst, 1000u);
    EXPECT_EQ(head.rangeTotal, 300001u);
    EXPECT_FALSE(head.chunked);
    ParseHttpHeaderLine("Transfer-Encoding: Chunked", head);
    EXPECT_TRUE(head.chunked);

    THttpResponseHead broken;
    ParseHttpHeaderLine("Content-Length: 12abc", broken);
    ParseHttpHeaderLine("Content-Range: items 1-2/3", broken);
    EXPECT_FALSE(broken.hasLength);
    EXPECT_FALSE(broken.hasRange);
    ParseHttpHeaderLine("Content-Range: bytes 5-9/*", broken);
    EXPECT_TRUE(broken.hasRange);
    EXPECT_EQ(broken.rangeFirst, 5u);
    EXPECT_EQ(broken.rangeTotal, 0u);
}

} // namespace
