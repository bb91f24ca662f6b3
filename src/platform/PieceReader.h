// Reads an open file, or any other reader of bytes in order, in pieces of
// one length; the last piece holds what is left. The three image transfers
// (Phase 2, the integrated commands' data requests, the copy onto the
// virtual USB disk) walk the image with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads the next length bytes into buffer; false when they cannot be had.
using TPieceRead = bool (*)(void* context, uint8_t* buffer, size_t length);

class TPieceReader {
public:
    // The file from where it stands, fileLength bytes in all.
    TPieceReader(FILE* file, uint64_t fileLength, uint32_t pieceLength);
    // fileLength bytes through read with its context.
    TPieceReader(TPieceRead read, void* context, uint64_t fileLength, uint32_t pieceLength);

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
    static bool ReadFile(void* file, uint8_t* buffer, size_t length);

    TPieceRead read;
    void* context;
    uint64_t fileLength;
    uint32_t pieceLength;
    uint64_t pieceCount;
    uint64_t nextIndex = 0;
    uint64_t bytesRead = 0;
};
