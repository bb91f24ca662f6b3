// Ordering and size rules for image pieces.
#include "TPieceReceiver.h"

#include "BmcProtocol.h"

void TPieceReceiver::Reset(uint64_t capacityBytes)
{
    image.clear();
    capacity = capacityBytes;
    nextPiece = 0;
    complete = false;
}

TPieceReceiver::TPieceResult TPieceReceiver::AddPiece(uint32_t piece, const uint8_t* data, size_t length)
{
    const bool startsTransfer = piece == 0 || (piece == bmc::LastPiece && (complete || nextPiece == 0));
    if (startsTransfer || complete) {
        image.clear();
        nextPiece = 0;
        complete = false;
    }
    if (piece != bmc::LastPiece && piece != nextPiece) return TPieceResult::outOfOrder;
    if (image.size() + length > capacity) return TPieceResult::tooLarge;
    image.insert(image.end(), data, data + length);
    ++nextPiece;
    complete = piece == bmc::LastPiece;
    return TPieceResult::accepted;
}
