// The one loop that sends an image in numbered pieces, for Phase 2 and for
// the integrated commands' Retrieve Firmware Image data requests: the pieces
// read in order, the last one numbered LastPieceNumber, an interrupt asked
// before each, the transfer percentage on the console.
#pragma once
#include <cstdint>
#include <functional>

#include "base/InterruptCheck.h"
#include "base/ResultCodes.h"
#include "platform/PieceReader.h"

// Sends one piece: its number on the wire and its bytes; rcSuccess when the
// BMC took it.
using TPieceSend = std::function<TResult(uint32_t pieceNumber, const uint8_t* data, uint32_t length)>;

// Reads length bytes through read in pieces of pieceSize and hands each to
// send. rcFailed when the length is 0, needs more pieces than their numbers
// count or cannot be read; rcOutOfMemory without a buffer; rcInterrupted;
// else the first failure of send, or rcSuccess.
[[nodiscard]] TResult SendImagePieces(TPieceRead read, void* context, uint64_t length, uint32_t pieceSize,
                                      const TInterruptCheck& interrupted, const TPieceSend& send);
