// No header of its own: one command of commands/FirmwareCommands.h, kept apart for its file handling.
// Phase 2 in KCS mode: the image file goes to the BMC in pieces of
// RequestDataLength - 5 bytes, with the transfer percentage on the console.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/FileHandle.h"
#include "commands/CommandFrame.h"
#include "commands/FirmwareCommands.h"
#include "output/PercentLine.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "platform/PieceReader.h"
#include "base/TextValues.h"

namespace {

const uint16_t PieceHeaderLength = sizeof(TImagePieceHeader);
const char* const TransferStatusLine = "\r   File transfer status: %d percent";

// Sends every piece of an open file; rcSuccess when the BMC accepted them all.
[[nodiscard]] TResult SendPieces(TPieceReader& pieces, uint8_t* buffer, const TInterruptCheck& interrupted)
{
    TIpmiRequest request;
    PrepareRequest(&request);
    TPercentLine percent(*gMessenger, TransferStatusLine);
    percent.Start();
    while (pieces.HasNext()) {
        // Phase 2 runs only before flashing, where an interrupt stops the
        // transfer; the update procedure then cancels.
        if (interrupted() != rcSuccess) return rcInterrupted;
        const bool last = pieces.NextIsLast();
        const uint32_t piece = static_cast<uint32_t>(pieces.NextIndex());
        const uint32_t length = pieces.NextLength();
        request.responseLength = TIpmiRequest::Capacity;
        if (!pieces.ReadNext(buffer)) {
            gMessenger->Print(levelDetail, "\n       Reading file error\n");
            return rcFailed;
        }
        TImagePieceHeader header = {{}, static_cast<uint8_t>(length)};
        PutBigEndian32(header.pieceNumber, last ? LastPieceNumber : piece);
        PutRequestLayout(&request, &header, sizeof header);
        memcpy(request.requestData + PieceHeaderLength, buffer, length);
        request.requestLength = static_cast<uint16_t>(length + PieceHeaderLength);
        // Any refusal ends the transfer, rcInternalError included: a piece the send
        // refused was not delivered and must not count toward 100 percent.
        const TResult sent = SendCommandRow(PhaseTwoDataRow, &request, ccSuccess);
        if (sent != rcSuccess) return sent;
        percent.Show(pieces.BytesRead(), pieces.FileLength());
    }
    return rcSuccess;
}

} // namespace

namespace {

// What both forms check before the first piece; rcSuccess to go on.
[[nodiscard]] TResult CheckPhaseTwoStart(uint16_t requestDataLength)
{
    if (!gMessenger || !HasCommandChannel()) return rcInternalError;
    PrintCommandHeading(PhaseTwoDataRow);
    // A piece must hold at least one byte and its request must fit 255 bytes.
    if (requestDataLength <= PieceHeaderLength || requestDataLength > 255) return rcPhaseTwoFailed;
    return rcSuccess;
}

// Sends fileLength bytes read through read in pieces that fit requestDataLength.
[[nodiscard]] TResult SendAllPieces(TPieceRead read, void* context, uint64_t fileLength, uint16_t requestDataLength,
                                    const TInterruptCheck& interrupted)
{
    const uint16_t pieceSize = static_cast<uint16_t>(requestDataLength - PieceHeaderLength);
    if (fileLength == 0 || !PieceNumbersSuffice(fileLength, pieceSize)) {
        gMessenger->Print(levelDetail, "\n       Reading file error\n");
        return rcFailed;
    }
    // Let go however the transfer ends, an exception included.
    const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pieceSize]);
    if (!buffer) {
        gMessenger->Print(levelDetail, "\n   Allocate memory failed\n");
        return rcOutOfMemory;
    }
    TPieceReader pieces(read, context, fileLength, pieceSize);
    return SendPieces(pieces, buffer.get(), interrupted);
}

bool ReadFromFile(void* file, uint8_t* buffer, size_t length)
{
    return fread(buffer, 1, length, static_cast<FILE*>(file)) == length;
}

} // namespace

[[nodiscard]] TResult SendPhaseTwoData(const char* imageFileName, uint16_t requestDataLength,
                                       const TInterruptCheck& interrupted)
{
    if (!gMessenger || !HasCommandChannel()) return rcInternalError;
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(levelDetail, "\n       Local firmware image file is not specified \n");
        return rcFileNotFound;
    }
    const TResult start = CheckPhaseTwoStart(requestDataLength);
    if (start != rcSuccess) return start;
    const TFileHandle file(OpenRegularFileForReading(imageFileName, true));
    if (!file) {
        gMessenger->Print(levelDetail, "\n       Cannot find %s \n", imageFileName);
        return rcFailed;
    }
    return SendAllPieces(ReadFromFile, file.get(), GetFileLength(file.get()), requestDataLength, interrupted);
}

[[nodiscard]] TResult SendPhaseTwoData(TImageSource& image, uint16_t requestDataLength,
                                       const TInterruptCheck& interrupted)
{
    const TResult start = CheckPhaseTwoStart(requestDataLength);
    if (start != rcSuccess) return start;
    if (!image.Rewind()) {
        gMessenger->Print(levelDetail, "\n       Reading file error\n");
        return rcFailed;
    }
    return SendAllPieces(ReadImagePiece, &image, image.Length(), requestDataLength, interrupted);
}
