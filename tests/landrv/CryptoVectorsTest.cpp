// The system's cryptography behind the RMCP+ algorithms (libcrypto on
// Linux, CNG on Windows) against the published vectors: HMAC-SHA1 and
// HMAC-MD5 (RFC 2202), HMAC-SHA256 (RFC 4231), MD5 (RFC 1321), AES-128-CBC
// (NIST SP 800-38A), the empty key RAKP uses without a password, and the
// contexts a session keys once and runs on every packet.
#include <gtest/gtest.h>

#include <string>

#include "AesCbcKeys.h"
#include "Digests.h"
#include "TConfidentialityAesCbc128.h"

namespace {

TBytes FromHex(const std::string& text)
{
    TBytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

TBytes FromText(const std::string& text)
{
    return TBytes(text.begin(), text.end());
}

struct THmacVector {
    TDigest digest;
    TBytes key;
    TBytes message;
    const char* code;
};

TEST(CryptoVectors, HmacOfEveryDigestMatchesThePublishedCodes)
{
    const TBytes key20(20, 0x0b);
    const TBytes key16(16, 0x0b);
    const THmacVector vectors[] = {
        {TDigest::sha1, key20, FromText("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {TDigest::sha1, FromText("Jefe"), FromText("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {TDigest::sha1, {}, {}, "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {TDigest::md5, key16, FromText("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {TDigest::md5, FromText("Jefe"), FromText("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
        {TDigest::md5, {}, {}, "74e6f7298a9c2d168935f58c001bad88"},
        {TDigest::sha256, key20, FromText("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {TDigest::sha256, FromText("Jefe"), FromText("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {TDigest::sha256, {}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const THmacVector& vector : vectors) {
        TBytes code;
        ASSERT_TRUE(HmacDigest(vector.digest, vector.key.data(), vector.key.size(), vector.message.data(),
                               vector.message.size(), code))
            << vector.code;
        EXPECT_EQ(code, FromHex(vector.code));
    }
}

TEST(CryptoVectors, Md5MatchesThePublishedDigests)
{
    const std::pair<std::string, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : vectors) {
        TBytes out;
        ASSERT_TRUE(Md5Digest(FromText(message), out));
        EXPECT_EQ(out, FromHex(digest)) << message;
    }
}

// The session's context is keyed at the first packet and gives every later
// packet its own code: a context that kept the previous message's state
// would give a wrong second code.
TEST(CryptoVectors, SessionHmacKeyedOnceGivesEachPacketItsOwnCode)
{
    const TBytes jefe = FromText("Jefe");
    const TBytes message = FromText("what do ya want for nothing?");
    std::unique_ptr<TKeyedState> state;
    uint8_t code[12];
    for (int packet = 0; packet < 3; ++packet) {
        ASSERT_TRUE(SessionHmac(TDigest::sha1, jefe, state, message.data(), message.size(), code, sizeof code));
        EXPECT_EQ(TBytes(code, code + sizeof code), FromHex("effcdf6ae5eb2fa2d27416d5")) << "packet " << packet;
    }
    const TKeyedState* keyed = state.get();
    ASSERT_TRUE(SessionHmac(TDigest::sha1, jefe, state, nullptr, 0, code, sizeof code));
    EXPECT_EQ(state.get(), keyed) << "keyed once per session";
    const TBytes key20(20, 0x0b);
    const TBytes hiThere = FromText("Hi There");
    ASSERT_TRUE(SessionHmac(TDigest::sha1, key20, state, hiThere.data(), hiThere.size(), code, sizeof code));
    EXPECT_EQ(TBytes(code, code + sizeof code), FromHex("b617318655057264e28bc0b6")) << "a new key keys again";
    uint8_t tooLong[21];
    EXPECT_FALSE(SessionHmac(TDigest::sha1, key20, state, hiThere.data(), hiThere.size(), tooLong, sizeof tooLong));
}

TEST(CryptoVectors, AesCbcMatchesTheNistVectorAndKeepsTheCallersVector)
{
    const TBytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const TBytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const TBytes plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const TBytes cipher = FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
    TAesCbcKeys aes;
    ASSERT_TRUE(aes.Key(key));
    EXPECT_TRUE(aes.IsKeyedWith(key));
    for (int packet = 0; packet < 2; ++packet) {
        TBytes out(plain.size());
        ASSERT_TRUE(aes.Run(true, iv.data(), plain.data(), plain.size(), out.data()));
        EXPECT_EQ(out, cipher) << "packet " << packet;
        ASSERT_TRUE(aes.Run(false, iv.data(), cipher.data(), cipher.size(), out.data()));
        EXPECT_EQ(out, plain) << "packet " << packet;
    }
    EXPECT_EQ(iv, FromHex("000102030405060708090a0b0c0d0e0f"));
    TBytes out(plain.size());
    EXPECT_FALSE(aes.Run(true, iv.data(), plain.data(), 20, out.data())) << "not whole blocks";
}

// The confidentiality algorithm on the system's cipher: each payload gets a
// fresh vector, both directions run on the contexts keyed at the first
// packet, and a payload under another K2 does not decrypt to the original.
TEST(CryptoVectors, AesPayloadsRoundTripOnContextsKeyedOnce)
{
    TSessionKeys keys;
    keys.k2 = FromHex("2b7e151628aed2a6abf7158809cf4f3c0011223344");
    const TConfidentialityAesCbc128 aes;
    const TBytes message = FromText("a request of some length");
    TBytes first, second, back;
    ASSERT_TRUE(aes.Encrypt(keys, message, first));
    const TKeyedState* keyed = keys.confidentialityState.get();
    ASSERT_NE(keyed, nullptr);
    ASSERT_TRUE(aes.Encrypt(keys, message, second));
    EXPECT_EQ(first.size(), 16u + 32u);
    EXPECT_NE(TBytes(first.begin(), first.begin() + 16), TBytes(second.begin(), second.begin() + 16))
        << "a fresh vector per payload";
    ASSERT_TRUE(aes.Decrypt(keys, first.data(), first.size(), back));
    EXPECT_EQ(back, message);
    ASSERT_TRUE(aes.Decrypt(keys, second.data(), second.size(), back));
    EXPECT_EQ(back, message);
    EXPECT_EQ(keys.confidentialityState.get(), keyed) << "keyed once per session";

    TSessionKeys other;
    other.k2 = FromHex("000102030405060708090a0b0c0d0e0f");
    back.clear();
    const bool decrypted = aes.Decrypt(other, first.data(), first.size(), back);
    EXPECT_FALSE(decrypted && back == message) << "another K2 gives another text";
}

} // namespace
