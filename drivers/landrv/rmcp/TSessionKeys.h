// The secrets of one RMCP+ session: the user's password key, the session
// integrity key, the two keys derived from it and the digest and cipher
// contexts keyed from those once per session. Wiped when dropped.
#pragma once
#include "RmcpBytes.h"

#include <memory>

// What an algorithm keys from the session keys at its first packet and
// keeps for the rest of the session (a keyed HMAC, an AES key schedule).
class TKeyedState {
public:
    virtual ~TKeyedState() = default;
};

struct TSessionKeys {
    TBytes passwordKey; // KUID: the password, at most 20 bytes
    TBytes sik;         // session integrity key
    TBytes k1;          // integrity key
    TBytes k2;          // confidentiality key (AES uses its first 16 bytes)
    // Made by the integrity and confidentiality algorithms on first use;
    // released, their key material cleansed, with the keys.
    mutable std::unique_ptr<TKeyedState> integrityState;
    mutable std::unique_ptr<TKeyedState> confidentialityState;

    TSessionKeys() = default;
    TSessionKeys(const TSessionKeys&) = delete;
    TSessionKeys& operator=(const TSessionKeys&) = delete;
    ~TSessionKeys() { Wipe(); }

    void Wipe()
    {
        WipeBytes(passwordKey);
        WipeBytes(sik);
        WipeBytes(k1);
        WipeBytes(k2);
        integrityState.reset();
        confidentialityState.reset();
    }
};
