// Known answers from an independent peer: ipmitool's own trace of a session
// with bmcsim (its printed keys and every datagram on the wire). The key
// derivation must give ipmitool's keys, our RAKP 3 code must be ipmitool's,
// and every in-session packet ipmitool sent must pass our integrity check
// and decrypt to an IPMI request, while a changed byte fails it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IpmiMessage.h"
#include "RakpMath.h"
#include "RmcpPacket.h"
#include "TCipherSuites.h"

namespace {

// One parsed fixture file. A line absent from the file leaves its field empty, or suite at 0, so a
// truncated fixture shows up as a failed comparison or lookup in the test.
struct TTrace {
    std::string password;
    uint8_t suite = 0;
    TBytes sik, k1, k2;
    std::vector<std::pair<char, TBytes>> datagrams; // '>' from ipmitool, '<' to it
};

// Takes two digits per byte, so "0a1b" gives {0x0A, 0x1B}. An odd last digit is dropped by the i +
// 1 bound, empty text gives no bytes, and a pair that does not start with a hex digit makes
// std::stoul throw.
TBytes FromHex(const std::string& text)
{
    TBytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Splits each line at white space into a key and one value, so a value ends at its first blank.
// Datagrams keep the order of the file, which HandshakePayload needs to find the first of a type.
// An unopened file is only a recorded failure here: an empty trace is still returned.
TTrace LoadTrace(const std::string& name)
{
    TTrace trace;
    std::ifstream file(std::string(TARVIK_LANDRV_FIXTURES) + "/" + name);
    EXPECT_TRUE(file.good()) << name;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string key, value;
        // On a blank line both words stay empty and match none of the keys below.
        words >> key >> value;
        if (key == "password") trace.password = value;
        if (key == "suite") trace.suite = static_cast<uint8_t>(std::stoi(value));
        if (key == "sik") trace.sik = FromHex(value);
        if (key == "k1") trace.k1 = FromHex(value);
        if (key == "k2") trace.k2 = FromHex(value);
        if (key == ">" || key == "<") trace.datagrams.push_back({key[0], FromHex(value)});
    }
    return trace;
}

// The payload of the first datagram of a session-less type in a direction.
TBytes HandshakePayload(const TTrace& trace, char direction, uint8_t payloadType)
{
    for (const auto& [from, datagram] : trace.datagrams) {
        rmcp::TV20Header header;
        TBytes payload;
        // The order of the tests matters: header is meaningful only once it decoded, and the
        // payload is opened only for the wanted type. The default TProtection carries no
        // algorithms or keys, as handshake packets travel before any exist.
        if (from == direction && rmcp::DecodeV20Header(datagram.data(), datagram.size(), header) &&
            header.payloadType == payloadType &&
            rmcp::OpenV20Payload(datagram.data(), datagram.size(), header, rmcp::TProtection{}, payload))
            return payload;
    }
    // ADD_FAILURE does not end the test, so the caller goes on and hands the empty payload to its
    // decoder.
    ADD_FAILURE() << "no payload of type " << int(payloadType);
    return {};
}

class KnownAnswer : public ::testing::TestWithParam<const char*> {};

TEST_P(KnownAnswer, KeysCodesAndPacketsMatchIpmitool)
{
    const TTrace trace = LoadTrace(GetParam());
    uint8_t authNumber = 0, integrityNumber = 0, confidentialityNumber = 0;
    // The suite number becomes three algorithm numbers, and those become the algorithm objects.
    // Both steps are ASSERTs because algorithms.auth is dereferenced further down.
    ASSERT_TRUE(SuiteNumbersOf(trace.suite, authNumber, integrityNumber, confidentialityNumber));
    TSuiteAlgorithms algorithms;
    ASSERT_EQ(SelectSuite(authNumber, integrityNumber, confidentialityNumber, false, algorithms),
              TSuiteVerdict::carried);

    rmcp::TOpenSessionResponse opened;
    rmcp::TRakp1 rakp1;
    rmcp::TRakp2 rakp2;
    rmcp::TRakp3 rakp3;
    rmcp::TRakp4 rakp4;
    ASSERT_TRUE(
        rmcp::DecodeOpenSessionResponse(HandshakePayload(trace, '<', rmcp::PayloadOpenSessionResponse), opened));
    ASSERT_TRUE(rmcp::DecodeRakp1(HandshakePayload(trace, '>', rmcp::PayloadRakp1), rakp1));
    ASSERT_TRUE(rmcp::DecodeRakp2(HandshakePayload(trace, '<', rmcp::PayloadRakp2), rakp2));
    ASSERT_TRUE(rmcp::DecodeRakp3(HandshakePayload(trace, '>', rmcp::PayloadRakp3), rakp3));
    ASSERT_TRUE(rmcp::DecodeRakp4(HandshakePayload(trace, '<', rmcp::PayloadRakp4), rakp4));

    // The context gathers what both sides contributed: session IDs from the open session response,
    // the console's random number, role and user name from RAKP 1, the BMC's random number and
    // GUID from RAKP 2. Every code and key below is computed from this one context, so a single
    // wrong field breaks them all.
    rmcp::TRakpContext context;
    context.consoleSessionId = opened.consoleSessionId;
    context.bmcSessionId = opened.bmcSessionId;
    context.consoleRandom = rakp1.consoleRandom;
    context.bmcRandom = rakp2.bmcRandom;
    context.bmcGuid = rakp2.bmcGuid;
    context.role = rakp1.role;
    context.userName = rakp1.userName;
    const TBytes password(trace.password.begin(), trace.password.end());

    TBytes code;
    ASSERT_TRUE(rmcp::ComputeRakp3Code(*algorithms.auth, password, context, code));
    EXPECT_EQ(code, rakp3.keyExchangeCode) << "RAKP 3 code differs from ipmitool's";
    ASSERT_TRUE(rmcp::ComputeRakp2Code(*algorithms.auth, password, context, code));
    EXPECT_EQ(code, rakp2.keyExchangeCode);
    TSessionKeys keys;
    ASSERT_TRUE(rmcp::DeriveSessionKeys(*algorithms.auth, password, context, keys));
    EXPECT_EQ(keys.sik, trace.sik);
    EXPECT_EQ(keys.k1, trace.k1);
    EXPECT_EQ(keys.k2, trace.k2);
    // This check is computed from the derived keys instead of the password, so DeriveSessionKeys
    // has to run first.
    ASSERT_TRUE(rmcp::ComputeRakp4Check(*algorithms.auth, keys, context, code));
    EXPECT_EQ(code, rakp4.integrityCheck);

    // Holds a pointer to keys, which must therefore outlive it and stay unwiped through the loop.
    const rmcp::TProtection protection{algorithms.integrity, algorithms.confidentiality, &keys};
    size_t sessionPackets = 0;
    bool sawFirmwareVersionRequest = false;
    for (const auto& [from, datagram] : trace.datagrams) {
        rmcp::TV20Header header;
        if (from != '>' || !rmcp::DecodeV20Header(datagram.data(), datagram.size(), header) ||
            header.payloadType != rmcp::PayloadIpmi)
            continue;
        // Counted so that a trace without session packets cannot pass by skipping the whole loop;
        // the total is checked at the end.
        ++sessionPackets;
        EXPECT_EQ(header.sessionId, opened.bmcSessionId);
        TBytes payload;
        ASSERT_TRUE(rmcp::OpenV20Payload(datagram.data(), datagram.size(), header, protection, payload));
        rmcp::TIpmiMessage request;
        ASSERT_TRUE(rmcp::DecodeRequest(payload, request));
        // A known request, the fixture's GetFirmwareVersion with selector 0, shows that decryption
        // gave the real plaintext and not merely something that decodes.
        if (request.netFnLun == 0x20 && request.command == 0x13 && request.data == TBytes{0x00})
            sawFirmwareVersionRequest = true;
        // Offset 20 lies just inside the payload, which starts at 16; the others are the middle
        // and the last byte. A 60-byte datagram is changed at 20, 30 and 59. The indexing is
        // unchecked, so a datagram needs at least 21 bytes.
        for (size_t at : {size_t(20), datagram.size() / 2, datagram.size() - 1}) {
            TBytes changed = datagram;
            changed[at] ^= 0x01;
            rmcp::TV20Header changedHeader;
            // A change that already stops the header from decoding counts as rejected, so only
            // headers that still decode go on to the integrity check.
            if (rmcp::DecodeV20Header(changed.data(), changed.size(), changedHeader)) {
                EXPECT_FALSE(rmcp::OpenV20Payload(changed.data(), changed.size(), changedHeader, protection, payload))
                    << "byte " << at << " changed and still accepted";
            }
        }
    }
    EXPECT_GE(sessionPackets, 2u);
    EXPECT_TRUE(sawFirmwareVersionRequest);
}

INSTANTIATE_TEST_SUITE_P(IpmitoolTraces, KnownAnswer,
                         ::testing::Values("ipmitool-suite3.trace", "ipmitool-suite8.trace", "ipmitool-suite17.trace"));

} // namespace
