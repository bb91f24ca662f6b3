// TPlainImageFile: an image file opened by name with nothing validated to
// compare it with; what the transfers read when they are handed a file name
// rather than the validated image (their tests, tools). Every pass is taken.
#pragma once
#include <string>

#include "base/ImageSource.h"
#include "platform/FileHandle.h"

class TPlainImageFile : public TImageSource {
public:
    // Opens name as a regular file; IsOpen tells whether that worked.
    explicit TPlainImageFile(const char* name);
    // Takes over a file already opened under name.
    TPlainImageFile(TFileHandle opened, const char* name);

    bool IsOpen() const { return file != nullptr; }
    const char* Name() const override { return name.c_str(); }
    uint64_t Length() const override { return length; }
    [[nodiscard]] bool Rewind() override;
    [[nodiscard]] bool ReadNext(uint8_t* buffer, size_t pieceLength) override;
    [[nodiscard]] TResult CheckPass() override { return rcSuccess; }
    [[nodiscard]] TResult CheckCopy(FILE*) override { return rcSuccess; }

private:
    TFileHandle file;
    std::string name;
    uint64_t length = 0;
};
