// The integrity and confidentiality algorithms key their libcrypto contexts
// once per session keys and reuse them packet after packet: every code and
// every ciphertext equals what a context made afresh for that one packet
// gives, new keys bring new contexts, and wiping the keys drops the keyed
// contexts with them.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include "TCipherSuites.h"
#include "TSessionKeys.h"

namespace {

// Each byte is 7 more than the one before, modulo 256: from 0x41 come 0x41, 0x48, 0x4F. As 7 is
// odd, no value repeats within 256 bytes, so swapped or shifted bytes change the result.
TBytes Counting(size_t length, uint8_t first)
{
    TBytes bytes(length);
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(first + 7 * i);
    return bytes;
}

// Packets of the lengths a session carries, the empty one included.
std::vector<TBytes> Packets()
{
    // The lengths sit around block edges: nothing, one byte, exactly one AES block, one byte past
    // two blocks, one full HMAC block of these digests, and a longer packet. The tests pick
    // entries by index, [2] being 16 bytes and [3] 33, so the order matters.
    std::vector<TBytes> packets;
    for (const size_t length : {0, 1, 16, 33, 64, 200})
        packets.push_back(Counting(length, static_cast<uint8_t>(length)));
    return packets;
}

// The reference code: a one-shot HMAC with no kept context, cut to codeLength. SHA-1 gives 20
// bytes, for example, of which a 96-bit code keeps the first 12. codeLength must not exceed the
// digest's size, as the bytes beyond it are never written.
TBytes FreshHmac(const EVP_MD* digest, const TBytes& key, const TBytes& data, size_t codeLength)
{
    uint8_t code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // data() of an empty vector may be null, so the empty packet passes a valid pointer with
    // length 0.
    static const uint8_t noByte = 0;
    HMAC(digest, key.data(), static_cast<int>(key.size()), data.empty() ? &noByte : data.data(), data.size(), code,
         &length);
    return TBytes(code, code + codeLength);
}

// The reference AES-128-CBC, with a new context for each call. It reads 16 bytes each from key and
// iv, and length must be a multiple of 16, because with padding off the final step fails on a
// partial block.
TBytes FreshAes(bool encrypt, const TBytes& key, const uint8_t* iv, const uint8_t* in, size_t length)
{
    TBytes out(length + 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0, finalWritten = 0;
    EXPECT_EQ(EVP_CipherInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0), 1);
    // The payload brings its own padding. With libcrypto's left on, encrypting would add another
    // block and decrypting would look for padding bytes of a different form.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EXPECT_EQ(EVP_CipherUpdate(context, out.data(), &written, in, static_cast<int>(length)), 1);
    EXPECT_EQ(EVP_CipherFinal_ex(context, out.data() + written, &finalWritten), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(written + finalWritten));
    return out;
}

struct TIntegrityCase {
    const char* name;
    uint8_t number;
    const EVP_MD* (*digest)();
};

const TIntegrityCase IntegrityCases[] = {
    {"HmacSha1_96", 1, EVP_sha1},
    {"HmacMd5_128", 2, EVP_md5},
    {"HmacSha256_128", 4, EVP_sha256},
};

} // namespace

TEST(SessionKeying, IntegrityCodesComeFromOneContextPerKey)
{
    for (const TIntegrityCase& row : IntegrityCases) {
        SCOPED_TRACE(row.name);
        const TIntegrityAlgorithm* integrity = IntegrityAlgorithmOf(row.number);
        ASSERT_NE(integrity, nullptr);
        TSessionKeys keys;
        // The key is as long as the digest's output: 32 bytes for number 4, SHA-256, and 20 for
        // the other two rows.
        keys.k1 = Counting(row.number == 4 ? 32 : 20, 0x41);
        const TKeyedState* keyed = nullptr;
        // The second round repeats the same packets through the context already used, which shows
        // that nothing of an earlier packet leaks into a later code.
        for (int round = 0; round < 2; ++round) {
            for (const TBytes& packet : Packets()) {
                TBytes code(integrity->CodeLength());
                ASSERT_TRUE(integrity->Compute(keys, packet.data(), packet.size(), code.data()));
                EXPECT_EQ(code, FreshHmac(row.digest(), keys.k1, packet, code.size())) << packet.size();
                if (!keyed) keyed = keys.integrityState.get();
                EXPECT_NE(keyed, nullptr);
                EXPECT_EQ(keys.integrityState.get(), keyed) << "keyed once for the session";
            }
        }
        // The next session's keys: codes under the new key at once.
        keys.k1 = Counting(keys.k1.size(), 0x90);
        // Only k1 was replaced, with a key of equal length and no Wipe in between, so Compute has
        // to notice the new key by its content.
        TBytes code(integrity->CodeLength());
        ASSERT_TRUE(integrity->Compute(keys, Packets()[3].data(), Packets()[3].size(), code.data()));
        EXPECT_EQ(code, FreshHmac(row.digest(), keys.k1, Packets()[3], code.size()));
        keys.Wipe();
        EXPECT_EQ(keys.integrityState, nullptr) << "the keyed context goes with the keys";
    }
}

TEST(SessionKeying, AesPayloadsComeFromOneKeyScheduleAndRoundTrip)
{
    const TConfidentialityAlgorithm* aes = ConfidentialityAlgorithmOf(1);
    ASSERT_NE(aes, nullptr);
    TSessionKeys keys;
    keys.k2 = Counting(20, 0x13);
    // AES-128 takes the first 16 of the 20 bytes of k2.
    const TBytes aesKey(keys.k2.begin(), keys.k2.begin() + 16);
    const TKeyedState* keyed = nullptr;
    for (int round = 0; round < 2; ++round) {
        for (const TBytes& plain : Packets()) {
            TBytes sealed;
            ASSERT_TRUE(aes->Encrypt(keys, plain, sealed));
            // 16 bytes of IV and at least one cipher block: even an empty payload is padded to 16
            // bytes.
            ASSERT_GE(sealed.size(), 32u);
            // Our ciphertext under a fresh context, and back through ours.
            TBytes expected = plain;
            // Pads so that data, padding and the closing length byte fill whole blocks. For 16
            // bytes, 17 % 16 = 1 gives 15 pad bytes and 32 in all; for 33 bytes, 34 % 16 = 2 gives
            // 14 and 48 in all. The outer % 16 turns a full 16 into 0.
            const size_t padLength = (16 - (plain.size() + 1) % 16) % 16;
            for (size_t i = 1; i <= padLength; ++i) expected.push_back(static_cast<uint8_t>(i));
            expected.push_back(static_cast<uint8_t>(padLength));
            // Compared after decrypting with the IV found in front of the ciphertext, since the
            // test does not choose the IV that Encrypt uses.
            EXPECT_EQ(FreshAes(false, aesKey, sealed.data(), sealed.data() + 16, sealed.size() - 16), expected);
            TBytes opened;
            ASSERT_TRUE(aes->Decrypt(keys, sealed.data(), sealed.size(), opened));
            EXPECT_EQ(opened, plain) << plain.size();
            // A ciphertext made elsewhere opens through our context too.
            const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
            // Same layout as a sealed payload: the IV first, then the ciphertext.
            TBytes foreign(iv, iv + 16);
            const TBytes body = FreshAes(true, aesKey, iv, expected.data(), expected.size());
            foreign.insert(foreign.end(), body.begin(), body.end());
            ASSERT_TRUE(aes->Decrypt(keys, foreign.data(), foreign.size(), opened));
            EXPECT_EQ(opened, plain) << plain.size();
            if (!keyed) keyed = keys.confidentialityState.get();
            EXPECT_NE(keyed, nullptr);
            EXPECT_EQ(keys.confidentialityState.get(), keyed) << "keyed once for the session";
        }
    }
    keys.k2 = Counting(20, 0x77);
    TBytes sealed, opened;
    ASSERT_TRUE(aes->Encrypt(keys, Packets()[2], sealed));
    const TBytes newKey(keys.k2.begin(), keys.k2.begin() + 16);
    const TBytes plain = FreshAes(false, newKey, sealed.data(), sealed.data() + 16, sealed.size() - 16);
    // The decrypted text is 32 bytes, the 16 of the packet followed by 15 pad bytes and their
    // count, so only the first block is compared.
    EXPECT_EQ(TBytes(plain.begin(), plain.begin() + 16), Packets()[2]);
    keys.Wipe();
    EXPECT_EQ(keys.confidentialityState, nullptr) << "the key schedules go with the keys";
}
