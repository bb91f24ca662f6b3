// The remote update configuration: the URI in pieces of 160 bytes, then the
// four server parameters, stopping at the first command that fails.
#include <ostream>
#include <string>

#include "RecordingTransport.h"

namespace {

// A valid URI of exactly the given length.
std::string UriOfLength(size_t length)
{
    std::string uri = "http://10.0.0.1/";
    uri += std::string(length - uri.size() - 4, 'f');
    return uri + ".bin";
}

struct TUriCase {
    const char* name;
    size_t length;
    std::vector<size_t> pieces;
};

// Failure messages name the row.
inline void PrintTo(const TUriCase& row, std::ostream* stream)
{
    *stream << row.name;
}

const TUriCase UriCases[] = {
    {"FortyCharacters", 40, {40}},        {"TwoHundredCharacters", 200, {160, 40}}, {"ExactlyOnePiece", 160, {160}},
    {"OneMoreThanAPiece", 161, {160, 1}}, {"LongestUri", 512, {160, 160, 160, 32}},
};

} // namespace

class RemoteConfiguration : public TCommandTest, public ::testing::WithParamInterface<TUriCase> {};

TEST_P(RemoteConfiguration, SendsTheUriInPiecesThenTheServerParameters)
{
    const TUriCase& row = GetParam();
    const std::string uri = UriOfLength(row.length);
    ASSERT_EQ(gConfiguration->SetRemoteUri(uri.c_str()), rcSuccess);

    ASSERT_EQ(commands.SendRemoteConfiguration(1, 0x42), rcSuccess);
    ASSERT_EQ(transport->sent.size(), row.pieces.size() + 4);
    size_t offset = 0;
    for (size_t piece = 0; piece < row.pieces.size(); ++piece) {
        const TSentRequest& sent = transport->sent[piece];
        const size_t length = row.pieces[piece];
        const bool last = piece + 1 == row.pieces.size();
        ASSERT_EQ(sent.data.size(), length + 9);
        const TBytes header = {1,
                               0x42,
                               1,
                               0,
                               static_cast<uint8_t>(last ? 1 : 0),
                               static_cast<uint8_t>(offset >> 8),
                               static_cast<uint8_t>(offset),
                               static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)};
        EXPECT_EQ(TBytes(sent.data.begin(), sent.data.begin() + 9), header) << piece;
        EXPECT_EQ(std::string(sent.data.begin() + 9, sent.data.end()), uri.substr(offset, length)) << piece;
        EXPECT_EQ(sent.command, 0x18);
        offset += length;
    }
    // The defaults: retry count 5, interval 10, delay 3, continuous transfer yes.
    const char* parameters[] = {"01 42 03 00 05", "01 42 04 00 0A", "01 42 05 00 03", "01 42 06 00 01"};
    for (size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(HexText(transport->sent[row.pieces.size() + index].data), parameters[index]);
    }
    const std::string output = console.Output();
    EXPECT_NE(output.find("\nSet URL (" + uri + ")\n\nURL Length (" + std::to_string(row.length) + ")\n"),
              std::string::npos);
    EXPECT_NE(output.find("\nNumber of times the command to be sent (" + std::to_string(row.pieces.size()) +
                          ")\n\nURL data length in last command (" + std::to_string(row.pieces.back()) + ")\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Uris, RemoteConfiguration, ::testing::ValuesIn(UriCases),
                         [](const ::testing::TestParamInfo<TUriCase>& info) { return info.param.name; });

class RemoteConfigurationSequence : public TCommandTest {};

TEST_F(RemoteConfigurationSequence, FailureOfTheSecondPieceSendsNothingMore)
{
    ASSERT_EQ(gConfiguration->SetRemoteUri(UriOfLength(400).c_str()), rcSuccess);
    transport->answers = {{0, 0x00, {}}};
    transport->standing = {0, 0x91, {}};
    EXPECT_EQ(commands.SendRemoteConfiguration(0, 7),
              rcRetryLimitFlag + rcSetRemoteConfigFailed); // 0x91 is not in its map
    ASSERT_EQ(transport->sent.size(), 1u + 3u);
    for (size_t index = 1; index < transport->sent.size(); ++index) {
        EXPECT_EQ(transport->sent[index].data[6], 0xA0); // the second piece, offset 160
    }
}

TEST_F(RemoteConfigurationSequence, FailureOfAServerParameterStopsTheRest)
{
    ASSERT_EQ(gConfiguration->SetRemoteUri(UriOfLength(40).c_str()), rcSuccess);
    transport->answers = {{0, 0x00, {}}, {0, 0x00, {}}};
    transport->standing = {0, 0x80, {}};
    EXPECT_EQ(commands.SendRemoteConfiguration(1, 7), rcRetryLimitFlag + rcParameterNotSupported);
    ASSERT_EQ(transport->sent.size(), 2u + 3u);
    EXPECT_EQ(transport->sent.back().data[2], 4); // the retry interval was the last one tried
}

TEST_F(RemoteConfigurationSequence, ServerParametersComeFromTheSettings)
{
    ASSERT_EQ(gConfiguration->SetRemoteUri(UriOfLength(40).c_str()), rcSuccess);
    gConfiguration->SetKeySlot(keyServerConnectionRetryCount, 0x107); // the low 8 bits count
    gConfiguration->SetKeySlot(keyServerConnectionRetryInterval, 30);
    gConfiguration->SetKeySlot(keyInitialConnectionDelayTime, 0);
    gConfiguration->SetServerContinuousTransfer(0);
    ASSERT_EQ(commands.SendRemoteConfiguration(1, 7), rcSuccess);
    ASSERT_EQ(transport->sent.size(), 5u);
    EXPECT_EQ(transport->sent[1].data[4], 7);
    EXPECT_EQ(transport->sent[2].data[4], 30);
    EXPECT_EQ(transport->sent[3].data[4], 0);
    EXPECT_EQ(transport->sent[4].data[4], 0);
    const std::string output = console.Output();
    EXPECT_NE(output.find("\nSet Retry Count (7)\n"), std::string::npos);
    EXPECT_NE(output.find("\nSet Retry Interval (30)\n"), std::string::npos);
    EXPECT_NE(output.find("\nSet Initial Connection Delay Time (0)\n"), std::string::npos);
    EXPECT_NE(output.find("\nSet Continuous Transfer (0)\n"), std::string::npos);
}

TEST_F(RemoteConfigurationSequence, PrintedUriHidesThePasswordButTheBmcGetsItAll)
{
    const std::string uri = "ftp://user:hunter2@10.0.0.1/fw.bin";
    ASSERT_EQ(gConfiguration->SetRemoteUri(uri.c_str()), rcSuccess);
    ASSERT_EQ(commands.SendRemoteConfiguration(1, 7), rcSuccess);
    const std::string output = console.Output();
    EXPECT_NE(output.find("\nSet URL (ftp://user:********@10.0.0.1/fw.bin)\n"), std::string::npos);
    EXPECT_EQ(output.find("hunter2"), std::string::npos);
    EXPECT_EQ(std::string(transport->sent[0].data.begin() + 9, transport->sent[0].data.end()), uri);
}

TEST_F(RemoteConfigurationSequence, PrintedUriShowsControlBytesEscaped)
{
    const std::string uri = "ftp://user:hunter2@10.0.0.1/f\x1b]0;x\x07.bin";
    ASSERT_EQ(gConfiguration->SetRemoteUri(uri.c_str()), rcSuccess);
    ASSERT_EQ(commands.SendRemoteConfiguration(1, 7), rcSuccess);
    const std::string output = console.Output();
    EXPECT_NE(output.find("\nSet URL (ftp://user:********@10.0.0.1/f\\x1B]0;x\\x07.bin)\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::string(transport->sent[0].data.begin() + 9, transport->sent[0].data.end()), uri);
}

TEST_F(RemoteConfigurationSequence, HeadingsAndResultsOfOneCommand)
{
    TIpmiRequest request;
    commands.PrepareRequest(&request);
    request.requestLength = 5;
    console.Clear();
    EXPECT_EQ(commands.SendSetRemoteConfig(&request), rcSuccess);
    EXPECT_EQ(console.Output().rfind("Set Remote Firmware Update Config Command (KCS)\n", 0), 0u);
    EXPECT_NE(console.Output().find("   Set Remote Firmware Update Config Command OK\n\n"), std::string::npos);

    console.Clear();
    EXPECT_EQ(commands.SetRemoteParameter(1, 2, 2, 0, nullptr), rcSuccess);
    EXPECT_EQ(console.Output().rfind("\nSet Remote Firmware Update Config Command (KCS)\n", 0), 0u);

    CloseCommandChannel();
    console.Clear();
    EXPECT_EQ(commands.SendSetRemoteConfig(&request), rcSetRemoteConfigFailed);
    EXPECT_NE(console.Output().find("   Set Remote Firmware Update Config Command Failed!\n\n"), std::string::npos);
}

// The request dump of a URI piece shows the password's bytes as 0x2A, also
// where the password runs across two pieces; the BMC gets the real bytes.
TEST_F(RemoteConfiguration, DumpsShowThePasswordAsAsterisksAndSendItWhole)
{
    const std::string password = "hunter2-secret-word-x";
    // The password starts at byte 150 and reaches into the second piece.
    const std::string uri = "ftp://bob" + std::string(140, 'u') + ":" + password + "@10.0.0.1/fw.bin";
    const size_t start = uri.find(':', 6) + 1;
    ASSERT_LT(start, 160u);
    ASSERT_GT(start + password.size(), 160u);
    ASSERT_EQ(gConfiguration->SetRemoteUri(uri.c_str()), rcSuccess);
    ASSERT_EQ(commands.SendRemoteConfiguration(1, 0x42), rcSuccess);

    std::string sentUri;
    for (size_t piece = 0; piece < 2; ++piece) {
        const TBytes& data = transport->sent[piece].data;
        sentUri += std::string(data.begin() + 9, data.end());
    }
    EXPECT_EQ(sentUri, uri);

    for (size_t piece = 0; piece < 2; ++piece) {
        TBytes shown = transport->sent[piece].data;
        for (size_t index = 9; index < shown.size(); ++index) {
            const size_t at = piece * 160 + index - 9;
            if (at >= start && at < start + password.size()) shown[index] = '*';
        }
        std::string line = "   request data length = " + std::to_string(shown.size()) + ", data =";
        for (const uint8_t byte : shown) {
            char text[8];
            snprintf(text, sizeof text, " 0x%02X", byte);
            line += text;
        }
        EXPECT_NE(console.Output().find(line + "\n"), std::string::npos) << piece;
    }
    char passwordByte[16];
    snprintf(passwordByte, sizeof passwordByte, " 0x%02X 0x%02X", 'h', 'u');
    EXPECT_EQ(console.Output().find(passwordByte), std::string::npos);
    EXPECT_EQ(console.Output().find(password), std::string::npos);
}
