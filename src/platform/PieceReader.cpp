// The piece walk: lengths and indexes of the pieces, each read in turn
// from a C file or through the reader handed over.
#include "platform/PieceReader.h"

TPieceReader::TPieceReader(FILE* file, uint64_t fileLength, uint32_t pieceLength)
    : TPieceReader(ReadFile, file, fileLength, pieceLength)
{
}

TPieceReader::TPieceReader(TPieceRead read, void* context, uint64_t fileLength, uint32_t pieceLength)
    : read(read), context(context), fileLength(fileLength), pieceLength(pieceLength),
      pieceCount(pieceLength == 0 ? 0 : (fileLength + pieceLength - 1) / pieceLength)
{
}

bool TPieceReader::ReadFile(void* file, uint8_t* buffer, size_t length)
{
    return fread(buffer, 1, length, static_cast<FILE*>(file)) == length;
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
    if (!read || !read(context, buffer, length)) return false;
    bytesRead += length;
    ++nextIndex;
    return true;
}
