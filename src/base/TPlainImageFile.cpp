// The plain image file: opened once, read from its first byte on each pass.
#include "base/TPlainImageFile.h"

#include <utility>

#include "platform/FileAccess.h"

TPlainImageFile::TPlainImageFile(const char* name)
    : TPlainImageFile(TFileHandle(OpenRegularFileForReading(name, true)), name)
{
}

TPlainImageFile::TPlainImageFile(TFileHandle opened, const char* name) : file(std::move(opened)), name(name ? name : "")
{
    if (file) length = GetFileLength(file.get());
}

bool TPlainImageFile::Rewind()
{
    return file && PlatformSeekFile(file.get(), 0);
}

bool TPlainImageFile::ReadNext(uint8_t* buffer, size_t pieceLength)
{
    return file && buffer && fread(buffer, 1, pieceLength, file.get()) == pieceLength;
}
