// AES-128-CBC through Windows' CNG (bcrypt), without its padding: the
// provider opened once in chaining mode CBC, one key object per direction
// keyed once. Each packet runs on a duplicate of its direction's key (a copy
// of the schedule, no new keying): a key object may carry the chaining state
// of its last call into the next one when both are given the same vector
// (wine's does), and a fresh duplicate always starts from the vector given.
#include "AesCbcKeys.h"

#include <windows.h>

#include <bcrypt.h>

struct TAesCbcKeys::TContexts {
    BCRYPT_KEY_HANDLE encryption = nullptr;
    BCRYPT_KEY_HANDLE decryption = nullptr;
    ~TContexts()
    {
        if (encryption != nullptr) BCryptDestroyKey(encryption);
        if (decryption != nullptr) BCryptDestroyKey(decryption);
    }
};

namespace {

BCRYPT_ALG_HANDLE OpenAesCbc()
{
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_AES_ALGORITHM, nullptr, 0))) return nullptr;
    wchar_t mode[] = BCRYPT_CHAIN_MODE_CBC;
    if (!BCRYPT_SUCCESS(
            BCryptSetProperty(provider, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode), sizeof mode, 0))) {
        BCryptCloseAlgorithmProvider(provider, 0);
        return nullptr;
    }
    return provider;
}

BCRYPT_ALG_HANDLE AesCbc()
{
    static BCRYPT_ALG_HANDLE const provider = OpenAesCbc();
    return provider;
}

bool KeyOne(BCRYPT_KEY_HANDLE& handle, TBytes& key)
{
    return BCRYPT_SUCCESS(
        BCryptGenerateSymmetricKey(AesCbc(), &handle, nullptr, 0, key.data(), static_cast<ULONG>(key.size()), 0));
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
    if (key.size() < Block || AesCbc() == nullptr) return false;
    contexts = std::make_unique<TContexts>();
    keyedWith.assign(key.begin(), key.begin() + Block);
    return KeyOne(contexts->encryption, keyedWith) && KeyOne(contexts->decryption, keyedWith);
}

// CNG writes the chaining value back into the vector it is given: a copy
// keeps the caller's vector (the packet's first block) as it was.
bool TAesCbcKeys::Run(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length, uint8_t* out)
{
    if (contexts == nullptr || length % Block != 0 || length > 0xFFFFFFFFu) return false;
    uint8_t vector[Block];
    std::copy(iv, iv + Block, vector);
    BCRYPT_KEY_HANDLE packetKey = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptDuplicateKey(encrypt ? contexts->encryption : contexts->decryption, &packetKey, nullptr, 0, 0)))
        return false;
    ULONG written = 0;
    const ULONG size = static_cast<ULONG>(length);
    PUCHAR input = const_cast<uint8_t*>(in);
    const NTSTATUS status = encrypt
                                ? BCryptEncrypt(packetKey, input, size, nullptr, vector, Block, out, size, &written, 0)
                                : BCryptDecrypt(packetKey, input, size, nullptr, vector, Block, out, size, &written, 0);
    BCryptDestroyKey(packetKey);
    SecureZeroMemory(vector, sizeof vector);
    return BCRYPT_SUCCESS(status) && written == size;
}
