// The image-pieces loop that Phase 2 and the Retrieve data requests share.
#include "commands/ImagePieces.h"

#include <memory>
#include <new>

#include "commands/CommandLayouts.h"
#include "output/PercentLine.h"
#include "output/TMessenger.h"

namespace {

const char* const ReadingFileError = "\n       Reading file error\n";
const char* const TransferStatusLine = "\r   File transfer status: %d percent";

} // namespace

TResult SendImagePieces(TPieceRead read, void* context, uint64_t length, uint32_t pieceSize,
                        const TInterruptCheck& interrupted, const TPieceSend& send)
{
    if (!gMessenger) return rcInternalError;
    if (length == 0 || !PieceNumbersSuffice(length, pieceSize)) {
        gMessenger->Print(levelDetail, "%s", ReadingFileError);
        return rcFailed;
    }
    // Let go however the transfer ends, an exception included.
    const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pieceSize]);
    if (!buffer) {
        gMessenger->Print(levelDetail, "\n   Allocate memory failed\n");
        return rcOutOfMemory;
    }
    TPieceReader pieces(read, context, length, pieceSize);
    TPercentLine percent(*gMessenger, TransferStatusLine);
    percent.Start();
    while (pieces.HasNext()) {
        // The pieces go before flashing, where an interrupt stops the
        // transfer; the update procedure then cancels.
        if (interrupted() != rcSuccess) return rcInterrupted;
        const bool last = pieces.NextIsLast();
        const uint32_t number = last ? LastPieceNumber : static_cast<uint32_t>(pieces.NextIndex());
        const uint32_t pieceLength = pieces.NextLength();
        if (!pieces.ReadNext(buffer.get())) {
            gMessenger->Print(levelDetail, "%s", ReadingFileError);
            return rcFailed;
        }
        // Any refusal ends the transfer: a piece the BMC did not take must
        // not count toward 100 percent.
        const TResult sent = send(number, buffer.get(), pieceLength);
        if (sent != rcSuccess) return sent;
        percent.Show(pieces.BytesRead(), length);
    }
    return rcSuccess;
}
