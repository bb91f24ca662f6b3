// Reads an open file from its first byte in pieces of one length; the last
// piece holds what is left. The three image transfers (Phase 2, the
// integrated commands' data requests, the copy onto the virtual USB disk)
// walk the file with it.
#pragma once
#include <cstdint>
#include <cstdio>

class TPieceReader {
public:
    TPieceReader(FILE* file, uint64_t fileLength, uint32_t pieceLength);

    uint64_t PieceCount() const { return pieceCount; }
    // True while a piece is still to be read.
    bool HasNext() const { return nextIndex < pieceCount; }
    // The index of the piece ReadNext returns next.
    uint64_t NextIndex() const { return nextIndex; }
    bool NextIsLast() const { return nextIndex + 1 == pieceCount; }
    // The length of the piece ReadNext returns next.
    uint32_t NextLength() const;
    // Reads the next piece into buffer (at least pieceLength bytes); false
    // when the file ends early or cannot be read.
    [[nodiscard]] bool ReadNext(uint8_t* buffer);
    uint64_t BytesRead() const { return bytesRead; }
    uint64_t FileLength() const { return fileLength; }

private:
    FILE* file;
    uint64_t fileLength;
    uint32_t pieceLength;
    uint64_t pieceCount;
    uint64_t nextIndex = 0;
    uint64_t bytesRead = 0;
};
