// AES-CBC-128 payloads: 16 bytes of initialisation vector, then the
// ciphertext of data, pad bytes 1, 2, 3... and the pad length, in whole
// blocks. libcrypto does the cipher with its own padding switched off, its
// contexts keyed once per session.
#include "TConfidentialityAesCbc128.h"

#include <algorithm>

#include <openssl/evp.h>

namespace {

constexpr size_t Block = 16;

// Fetched once: a fetch by name on every packet costs more than the cipher.
const EVP_CIPHER* Aes128Cbc()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher;
}

// The two AES contexts of a session, keyed once with the first 16 bytes of
// K2 (decryption has a key schedule of its own); each packet only sets its
// initialisation vector. Freeing them cleanses the schedules.
class TAesKeys : public TKeyedState {
public:
    TAesKeys() = default;
    ~TAesKeys() override
    {
        EVP_CIPHER_CTX_free(encryption);
        EVP_CIPHER_CTX_free(decryption);
        WipeBytes(keyedWith);
    }
    TAesKeys(const TAesKeys&) = delete;
    TAesKeys& operator=(const TAesKeys&) = delete;

    [[nodiscard]] bool Key(const TBytes& key)
    {
        encryption = EVP_CIPHER_CTX_new();
        decryption = EVP_CIPHER_CTX_new();
        keyedWith.assign(key.begin(), key.begin() + Block);
        return encryption != nullptr && decryption != nullptr && KeyOne(encryption, 1) && KeyOne(decryption, 0);
    }
    bool IsKeyedWith(const TBytes& key) const { return std::equal(keyedWith.begin(), keyedWith.end(), key.begin()); }

    [[nodiscard]] bool Run(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length, uint8_t* out)
    {
        EVP_CIPHER_CTX* context = encrypt ? encryption : decryption;
        int written = 0;
        int finalWritten = 0;
        return EVP_CipherInit_ex2(context, nullptr, nullptr, iv, encrypt ? 1 : 0, nullptr) == 1 &&
               EVP_CipherUpdate(context, out, &written, in, static_cast<int>(length)) == 1 &&
               EVP_CipherFinal_ex(context, out + written, &finalWritten) == 1 &&
               static_cast<size_t>(written + finalWritten) == length;
    }

private:
    bool KeyOne(EVP_CIPHER_CTX* context, int encrypt)
    {
        return EVP_CipherInit_ex2(context, Aes128Cbc(), keyedWith.data(), nullptr, encrypt, nullptr) == 1 &&
               EVP_CIPHER_CTX_set_padding(context, 0) == 1;
    }

    EVP_CIPHER_CTX* encryption = nullptr;
    EVP_CIPHER_CTX* decryption = nullptr;
    TBytes keyedWith;
};

// The session's AES contexts, keyed at the first packet and again only when
// K2 changed.
bool RunCipher(const TSessionKeys& keys, bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length,
               uint8_t* out)
{
    if (keys.k2.size() < Block || Aes128Cbc() == nullptr) return false;
    auto* aes = dynamic_cast<TAesKeys*>(keys.confidentialityState.get());
    if (aes == nullptr || !aes->IsKeyedWith(keys.k2)) {
        keys.confidentialityState = std::make_unique<TAesKeys>();
        aes = static_cast<TAesKeys*>(keys.confidentialityState.get());
        if (!aes->Key(keys.k2)) {
            keys.confidentialityState.reset();
            return false;
        }
    }
    return aes->Run(encrypt, iv, in, length, out);
}

} // namespace

bool TConfidentialityAesCbc128::Encrypt(const TSessionKeys& keys, const TBytes& plain, TBytes& out) const
{
    TBytes padded = plain;
    const size_t padLength = (Block - (plain.size() + 1) % Block) % Block;
    for (size_t i = 1; i <= padLength; ++i) padded.push_back(static_cast<uint8_t>(i));
    padded.push_back(static_cast<uint8_t>(padLength));
    out.assign(Block + padded.size(), 0);
    if (!FillRandom(out.data(), Block)) return false;
    const bool done = RunCipher(keys, true, out.data(), padded.data(), padded.size(), out.data() + Block);
    WipeBytes(padded);
    return done;
}

bool TConfidentialityAesCbc128::Decrypt(const TSessionKeys& keys, const uint8_t* data, size_t length, TBytes& out) const
{
    if (length < 2 * Block || length % Block != 0) return false;
    TBytes plain(length - Block, 0);
    if (!RunCipher(keys, false, data, data + Block, plain.size(), plain.data())) return false;
    const size_t padLength = plain.back();
    if (padLength >= Block || padLength + 1 > plain.size()) {
        WipeBytes(plain);
        return false;
    }
    plain.resize(plain.size() - padLength - 1);
    out = plain;
    WipeBytes(plain);
    return true;
}
