// AES-CBC-128 payloads: 16 bytes of initialisation vector, then the
// ciphertext of data, pad bytes 1, 2, 3... and the pad length, in whole
// blocks. libcrypto does the cipher with its own padding switched off.
#include "TConfidentialityAesCbc128.h"

#include <openssl/evp.h>

namespace {

constexpr size_t Block = 16;

// Fetched once: a fetch by name on every packet costs more than the cipher.
const EVP_CIPHER* Aes128Cbc()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher;
}

bool RunCipher(const TSessionKeys& keys, bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length,
               uint8_t* out)
{
    if (keys.k2.size() < Block || Aes128Cbc() == nullptr) return false;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr) return false;
    int written = 0;
    int finalWritten = 0;
    const bool done = EVP_CipherInit_ex2(context, Aes128Cbc(), keys.k2.data(), iv, encrypt ? 1 : 0, nullptr) == 1 &&
                      EVP_CIPHER_CTX_set_padding(context, 0) == 1 &&
                      EVP_CipherUpdate(context, out, &written, in, static_cast<int>(length)) == 1 &&
                      EVP_CipherFinal_ex(context, out + written, &finalWritten) == 1 &&
                      static_cast<size_t>(written + finalWritten) == length;
    EVP_CIPHER_CTX_free(context);
    return done;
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
