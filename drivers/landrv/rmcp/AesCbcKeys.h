// The two AES-128-CBC contexts of a session, keyed once with the first 16
// bytes of K2 (decryption has a key schedule of its own); each packet only
// brings its initialisation vector. Freeing them cleanses the schedules.
// The system's cryptography runs them: libcrypto on Linux
// (AesCbcKeysOpenSsl), CNG on Windows (AesCbcKeysCng).
#pragma once
#include "RmcpBytes.h"
#include "TSessionKeys.h"

#include <algorithm>

class TAesCbcKeys : public TKeyedState {
public:
    static constexpr size_t Block = 16;

    TAesCbcKeys();
    ~TAesCbcKeys() override;
    TAesCbcKeys(const TAesCbcKeys&) = delete;
    TAesCbcKeys& operator=(const TAesCbcKeys&) = delete;

    // key: at least Block bytes, of which the first Block are used.
    [[nodiscard]] bool Key(const TBytes& key);
    bool IsKeyedWith(const TBytes& key) const
    {
        return key.size() >= Block && std::equal(keyedWith.begin(), keyedWith.end(), key.begin());
    }
    // length: whole blocks; no padding is added or taken off.
    [[nodiscard]] bool Run(bool encrypt, const uint8_t* iv, const uint8_t* in, size_t length, uint8_t* out);

private:
    // The keyed contexts of the system's cryptography, defined by each half.
    struct TContexts;

    std::unique_ptr<TContexts> contexts;
    TBytes keyedWith;
};
