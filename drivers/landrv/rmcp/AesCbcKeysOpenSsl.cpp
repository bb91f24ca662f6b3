// AES-128-CBC on libcrypto, its own padding switched off.
#include "AesCbcKeys.h"

#include <openssl/evp.h>

// Key builds one context per direction from the same 16 key bytes, and Run picks one of them and
// gives it only the packet's vector. Key has to succeed before Run is called. The contexts change
// during Run, so calls on one object must not overlap.
struct TAesCbcKeys::TContexts {
    EVP_CIPHER_CTX* encryption = nullptr;
    EVP_CIPHER_CTX* decryption = nullptr;
    ~TContexts()
    {
        EVP_CIPHER_CTX_free(encryption);
        EVP_CIPHER_CTX_free(decryption);
    }
};

namespace {

// Fetched once: a fetch by name on every packet costs more than the cipher.
const EVP_CIPHER* Aes128Cbc()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return cipher;
}

bool KeyOne(EVP_CIPHER_CTX* context, const TBytes& key, int encrypt)
{
    // The vector stays null here because Run supplies it with each packet.
    return context != nullptr && EVP_CipherInit_ex2(context, Aes128Cbc(), key.data(), nullptr, encrypt, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(context, 0) == 1;
}

} // namespace

TAesCbcKeys::TAesCbcKeys() = default;

TAesCbcKeys::~TAesCbcKeys()
{
    contexts.reset();
    WipeBytes(keyedWith);
}

bool TAesCbcKeys::Key(const TBytes& key)
{
    if (key.size() < Block || Aes128Cbc() == nullptr) return false;
    contexts = std::make_unique<TContexts>();
    contexts->encryption = EVP_CIPHER_CTX_new();
    contexts->decryption = EVP_CIPHER_CTX_new();
    keyedWith.assign(key.begin(), key.begin() + Block);
    return KeyOne(contexts->encryption, keyedWith, 1) && KeyOne(contexts->decryption, keyedWith, 0);
}

bool TAesCbcKeys::Run(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length, uint8_t* out)
{
    if (contexts == nullptr) return false;
    EVP_CIPHER_CTX* context = encrypt ? contexts->encryption : contexts->decryption;
    int written = 0;
    int finalWritten = 0;
    // Null cipher and key keep the schedule set by Key. With padding off, 32 bytes in give 32 out,
    // while 20 bytes leave 4 over and make the final call fail.
    return EVP_CipherInit_ex2(context, nullptr, nullptr, iv, encrypt ? 1 : 0, nullptr) == 1 &&
           EVP_CipherUpdate(context, out, &written, in, static_cast<int>(length)) == 1 &&
           EVP_CipherFinal_ex(context, out + written, &finalWritten) == 1 &&
           static_cast<size_t>(written + finalWritten) == length;
}
