// The RMCP+ session record: limits checked before any library is loaded,
// the 104-byte layout the LAN library receives, and the cipher suites.
#include <ostream>
#include <cstring>
#include <string>

#include "TransportFixture.h"
#include "contracts/CipherSuites.h"

namespace {

// The two lengths are turned into strings of that many characters. The message is the whole
// console text expected, apart from the lines about library paths, and is empty when the session
// opens.
struct TSessionCase {
    const char* name;
    size_t userLength;
    size_t passwordLength;
    const char* address;
    uint16_t cipherSuite;
    TResult expected;
    const char* message; // detail line of a refusal
};

// Failure messages name the row.
inline void PrintTo(const TSessionCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// 32 and 33 characters of a valid address.
const char* const Address32 = "2001:0db8:0000:0000:0000:0000::1";
// Both addresses share 31 characters up to the "::", so the "1" gives 32 and the "12" gives 33.
const char* const Address33 = "2001:0db8:0000:0000:0000:0000::12";

// The values come in pairs around each limit: 32 characters fill a field and are accepted, 33 are
// refused. Suite 19 is the last one allowed. The last row breaks two rules at once and expects
// only the message about the user name, which fixes the order of the checks.
const TSessionCase SessionCases[] = {
    {"ShortValues", 5, 6, "10.0.0.7", 3, rcSuccess, ""},
    {"UserNameOf32Fills", 32, 1, "10.0.0.7", 17, rcSuccess, ""},
    {"UserNameOf33", 33, 1, "10.0.0.7", 3, rcLoadLibraryFailed, "   username length should less than or equal to 32\n"},
    {"PasswordOf32Fills", 1, 32, "10.0.0.7", 0, rcSuccess, ""},
    {"PasswordOf33", 1, 33, "10.0.0.7", 3, rcLoadLibraryFailed, "   password length should less than or equal to 32\n"},
    {"AddressOf32Fills", 1, 1, Address32, 19, rcSuccess, ""},
    {"AddressOf33", 1, 1, Address33, 3, rcLoadLibraryFailed, "   IP length should less than or equal to 32\n"},
    {"CipherSuite20", 1, 1, "10.0.0.7", 20, rcLoadLibraryFailed, "   Cipher Suite ID should be 0 ~ 19\n"},
    {"CipherSuiteNotChosen", 1, 1, "10.0.0.7", 255, rcLoadLibraryFailed, "   Cipher Suite ID should be 0 ~ 19\n"},
    {"UserCheckedBeforeCipher", 33, 1, "10.0.0.7", 255, rcLoadLibraryFailed,
     "   username length should less than or equal to 32\n"},
};

// Writes the high half of each byte first, in lower case, so 0x6F gives "6f". This has to match
// the "%02x" with which the scripted library writes its record.
std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t index = 0; index < count; ++index) {
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0F];
    }
    return text;
}

// The record as the LAN library must see it, built byte by byte.
std::string ExpectedRecordHex(const std::string& user, const std::string& password, const std::string& address,
                              const TCipherSuite& suite)
{
    // Starting from zeros matters: the unused ends of the text fields and the bytes 99, 102 and
    // 103 are compared as well.
    uint8_t bytes[104] = {};
    // Each text has 32 bytes and is copied without an ending zero, so a 32-character name runs
    // right up to the password. Longer texts would spill into the next field, but only accepted
    // rows come here.
    memcpy(bytes, user.data(), user.size());
    memcpy(bytes + 32, password.data(), password.size());
    memcpy(bytes + 64, address.data(), address.size());
    bytes[96] = suite.authenticationAlgorithm;
    bytes[97] = suite.integrityAlgorithm;
    bytes[98] = suite.confidentialityAlgorithm;
    bytes[100] = 0x6F; // 623, little-endian
    bytes[101] = 0x02;
    return Hex(bytes, sizeof bytes);
}

} // namespace

class SessionRecord : public TTransportTest, public ::testing::WithParamInterface<TSessionCase> {};

// The LAN library is installed for the refused rows too, so their failure comes from the limits
// and not from a missing file.
TEST_P(SessionRecord, AreCheckedBeforeTheLanLibraryAndReachItIntact)
{
    const TSessionCase& row = GetParam();
    InstallLibrary("full", "LanDrv", "landrv");
    gConfiguration->SetInterfaceKind(2);
    const std::string user(row.userLength, 'u');
    const std::string password(row.passwordLength, 'p');
    // The setters take 33 characters without complaint; the limit applies only when the transport
    // is created.
    ASSERT_EQ(gConfiguration->SetBMCUserName(user.c_str()), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCPassword(password.c_str()), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCIP(row.address), rcSuccess);
    // Puts the number into the slot directly, so that rows can hold 20 and 255, which lie outside
    // the range.
    gConfiguration->SetKeySlot(keyCipherSuiteValue, row.cipherSuite);

    EXPECT_EQ(CreateTransport(), row.expected);
    EXPECT_EQ(OutputWithoutLibraryLines(), row.message);
    if (row.expected != rcSuccess) {
        EXPECT_EQ(Record(), ""); // the library was never called
        return;
    }
    TCipherSuite suite = {};
    // Only accepted rows get this far, so the suite is at most 19 and the cast to one byte loses
    // nothing.
    ASSERT_TRUE(LookUpCipherSuite(static_cast<uint8_t>(row.cipherSuite), &suite));
    // The library dumps every byte of the record it was given, 208 digits for 104 bytes, so a
    // field at a wrong offset shows up here.
    EXPECT_EQ(Record(), "lanopen " + ExpectedRecordHex(user, password, row.address, suite) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Limits, SessionRecord, ::testing::ValuesIn(SessionCases),
                         [](const ::testing::TestParamInfo<TSessionCase>& info) { return info.param.name; });

TEST(CipherSuites, KnownSuitesGiveTheirAlgorithms)
{
    struct TSuiteCase {
        uint8_t id;
        TCipherSuite suite;
    };
    // Each row gives the suite's number, then its authentication, integrity and confidentiality
    // algorithms, in that order.
    const TSuiteCase table[] = {
        {0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {1, 1, 0}},  {3, {1, 1, 1}},  {6, {2, 0, 0}},
        {7, {2, 2, 0}}, {8, {2, 2, 1}}, {11, {2, 3, 0}}, {12, {2, 3, 1}}, {17, {3, 4, 1}},
    };
    for (const TSuiteCase& row : table) {
        // No expected value is 9, so a field the lookup forgot to fill would fail the comparison.
        TCipherSuite suite = {9, 9, 9};
        ASSERT_TRUE(LookUpCipherSuite(row.id, &suite)) << int(row.id);
        EXPECT_EQ(suite.authenticationAlgorithm, row.suite.authenticationAlgorithm) << int(row.id);
        EXPECT_EQ(suite.integrityAlgorithm, row.suite.integrityAlgorithm) << int(row.id);
        EXPECT_EQ(suite.confidentialityAlgorithm, row.suite.confidentialityAlgorithm) << int(row.id);
    }
    // 20 is the first number past the table. The lookup must report failure and leave the caller's
    // record as it was.
    TCipherSuite untouched = {9, 9, 9};
    EXPECT_FALSE(LookUpCipherSuite(20, &untouched));
    EXPECT_EQ(untouched.authenticationAlgorithm, 9);
}

TEST(CipherSuites, EveryAuthenticationUsesOnlyIntegrityOfItsFamily)
{
    // Suites group by authentication; a SHA-1 suite never carries MD5 or
    // SHA-256 integrity, and so on. Catches a row shifted in the table.
    for (uint8_t id = 0; id < CipherSuiteCount; ++id) {
        TCipherSuite suite = {};
        ASSERT_TRUE(LookUpCipherSuite(id, &suite));
        switch (suite.authenticationAlgorithm) {
        case 0: EXPECT_EQ(suite.integrityAlgorithm, 0) << int(id); break;
        case 1: EXPECT_LE(suite.integrityAlgorithm, 1) << int(id); break;
        // Lets through 0, 2 and 3, and keeps out 1, which belongs to the group above.
        case 2: EXPECT_TRUE(suite.integrityAlgorithm <= 3 && suite.integrityAlgorithm != 1) << int(id); break;
        case 3: EXPECT_TRUE(suite.integrityAlgorithm == 0 || suite.integrityAlgorithm == 4) << int(id); break;
        // An authentication value outside the four groups is itself a failure, so a damaged row
        // cannot slip through unchecked.
        default: ADD_FAILURE() << int(id);
        }
        // A suite without integrity must not claim encryption either.
        if (suite.integrityAlgorithm == 0) {
            EXPECT_EQ(suite.confidentialityAlgorithm, 0) << int(id);
        }
    }
}

class CipherSuiteNote : public TTransportTest {};

TEST_F(CipherSuiteNote, SuitesWithoutIntegrityAreNotedWhenTheSessionOpens)
{
    // Suites 1, 6 and 15 log in with a password but sign no answer.
    const struct {
        uint16_t suite;
        bool noted;
    } cases[] = {{1, true}, {6, true}, {15, true}, {0, false}, {2, false}, {3, false}, {17, false}};
    InstallLibrary("full", "LanDrv", "landrv");
    gConfiguration->SetInterfaceKind(2);
    ASSERT_EQ(gConfiguration->SetBMCUserName("admin"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCPassword("secret"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCIP("10.0.0.7"), rcSuccess);
    for (const auto& row : cases) {
        console.Clear();
        // The slot is set before the transport is created, because the suite is read and noted at
        // that point.
        gConfiguration->SetKeySlot(keyCipherSuiteValue, row.suite);
        ASSERT_EQ(CreateTransport(), rcSuccess) << row.suite;
        const std::string note = "   Cipher suite " + std::to_string(row.suite) +
                                 " has no integrity algorithm: the BMC's answers are not authenticated\n";
        // Compares the whole remaining output, so a note that is repeated or carries another
        // suite's number fails as well.
        EXPECT_EQ(OutputWithoutLibraryLines(), row.noted ? note : "") << row.suite;
        // Ends this row's session, so that the next row opens one with its own suite.
        DestroyTransport();
    }
}
