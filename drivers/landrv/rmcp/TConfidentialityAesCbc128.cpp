// AES-CBC-128 payloads: 16 bytes of initialisation vector, then the
// ciphertext of data, pad bytes 1, 2, 3... and the pad length, in whole
// blocks. The system's cryptography runs the cipher (TAesCbcKeys), its
// contexts keyed once per session.
#include "TConfidentialityAesCbc128.h"

#include "AesCbcKeys.h"

namespace {

constexpr size_t Block = TAesCbcKeys::Block;

// The session's AES contexts, keyed at the first packet and again only when
// K2 changed.
bool RunCipher(const TSessionKeys& keys, bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length,
               uint8_t* out)
{
    if (keys.k2.size() < Block) return false;
    auto* aes = dynamic_cast<TAesCbcKeys*>(keys.confidentialityState.get());
    if (aes == nullptr || !aes->IsKeyedWith(keys.k2)) {
        keys.confidentialityState = std::make_unique<TAesCbcKeys>();
        aes = static_cast<TAesCbcKeys*>(keys.confidentialityState.get());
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
