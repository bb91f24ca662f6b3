// The wipe: SecureZeroMemory on Windows, explicit_bzero elsewhere.
#include "platform/SecretWipe.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <string.h>
#endif

void WipeMemory(void* data, size_t size)
{
    if (!data || size == 0) return;
#ifdef _WIN32
    SecureZeroMemory(data, size);
#else
    explicit_bzero(data, size);
#endif
}

void WipeSpareCapacity(std::string& text)
{
    const size_t length = text.size();
    // Growing within the capacity never moves the buffer, so the spare
    // bytes become part of the text and may be written.
    text.resize(text.capacity());
    WipeMemory(&text[0] + length, text.size() - length);
    text.resize(length);
}

void WipeString(std::string& text)
{
    text.resize(text.capacity());
    WipeMemory(&text[0], text.size());
    text.clear();
}
