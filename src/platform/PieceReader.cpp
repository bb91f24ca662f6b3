#include "platform/PieceReader.h"

TPieceReader::TPieceReader(FILE* file, uint64_t fileLength, uint32_t pieceLength)
    : file(file), fileLength(fileLength), pieceLength(pieceLength),
      pieceCount(pieceLength == 0 ? 0 : (fileLength + pieceLength - 1) / pieceLength)
{
}

uint32_t TPieceReader::NextLength() const
{
    const uint64_t left = fileLength - bytesRead;
    return left < pieceLength ? static_cast<uint32_t>(left) : pieceLength;
}

bool TPieceReader::ReadNext(uint8_t* buffer)
{
    if (!HasNext()) return false;
    const uint32_t length = NextLength();
    if (fread(buffer, 1, length, file) != length) return false;
    bytesRead += length;
    ++nextIndex;
    return true;
}
