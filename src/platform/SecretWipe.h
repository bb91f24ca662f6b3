// Overwriting the program's own copies of a secret once they are no longer
// needed. The stores go through calls the compiler may not drop as dead,
// even when the memory is freed right after.
#pragma once
#include <cstddef>
#include <string>

// Sets size bytes at data to zero.
void WipeMemory(void* data, size_t size);
// Zeroes the whole buffer of the text, what lies beyond its length included,
// and leaves it empty.
void WipeString(std::string& text);
// Zeroes only what lies beyond the text's length: the bytes a shortened text
// still holds.
void WipeSpareCapacity(std::string& text);

// Wipes a text when the scope that filled it ends, however it ends.
class TStringWiper {
public:
    explicit TStringWiper(std::string& text) : text(text) {}
    ~TStringWiper() { WipeString(text); }
    TStringWiper(const TStringWiper&) = delete;
    TStringWiper& operator=(const TStringWiper&) = delete;

private:
    std::string& text;
};
