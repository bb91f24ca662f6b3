// The secrets of one RMCP+ session: the user's password key, the session
// integrity key and the two keys derived from it. Wiped when dropped.
#pragma once
#include "RmcpBytes.h"

struct TSessionKeys {
    TBytes passwordKey; // KUID: the password, at most 20 bytes
    TBytes sik;         // session integrity key
    TBytes k1;          // integrity key
    TBytes k2;          // confidentiality key (AES uses its first 16 bytes)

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
    }
};
