// No header of its own: one command of commands/TFirmwareCommands.h, kept apart for its file handling.
// Phase 2 in KCS mode: the image file goes to the BMC in pieces of
// RequestDataLength - 5 bytes, with the transfer percentage on the console.
#include <cstdio>
#include <cstring>

#include "platform/FileHandle.h"
#include "commands/CommandFrame.h"
#include "commands/TFirmwareCommands.h"
#include "commands/ImagePieces.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "platform/PieceReader.h"
#include "base/TextValues.h"

namespace {

const uint16_t PieceHeaderLength = sizeof(TImagePieceHeader);

// What both forms check before the first piece; rcSuccess to go on.
[[nodiscard]] TResult CheckPhaseTwoStart(const TCommandChannel& channel, uint16_t requestDataLength)
{
    if (!gMessenger) return rcInternalError;
    PrintCommandHeading(channel, PhaseTwoDataRow);
    // A piece must hold at least one byte and its request must fit 255 bytes.
    if (requestDataLength <= PieceHeaderLength || requestDataLength > 255) return rcPhaseTwoFailed;
    return rcSuccess;
}

// Sends fileLength bytes read through read in pieces that fit requestDataLength.
[[nodiscard]] TResult SendAllPieces(const TCommandChannel& channel, TPieceRead read, void* context, uint64_t fileLength,
                                    uint16_t requestDataLength, const TInterruptCheck& interrupted)
{
    const uint16_t pieceSize = static_cast<uint16_t>(requestDataLength - PieceHeaderLength);
    TIpmiRequest request;
    PrepareChannelRequest(channel, &request);
    return SendImagePieces(read, context, fileLength, pieceSize, interrupted,
                           [&](uint32_t number, const uint8_t* data, uint32_t length) {
                               request.responseLength = TIpmiRequest::Capacity;
                               TImagePieceHeader header = {{}, static_cast<uint8_t>(length)};
                               PutBigEndian32(header.pieceNumber, number);
                               PutRequestLayout(&request, &header, sizeof header);
                               memcpy(request.requestData + PieceHeaderLength, data, length);
                               request.requestLength = static_cast<uint16_t>(length + PieceHeaderLength);
                               return SendCommandRow(channel, PhaseTwoDataRow, &request, ccSuccess);
                           });
}

bool ReadFromFile(void* file, uint8_t* buffer, size_t length)
{
    return fread(buffer, 1, length, static_cast<FILE*>(file)) == length;
}

} // namespace

[[nodiscard]] TResult TFirmwareCommands::SendPhaseTwoData(const char* imageFileName, uint16_t requestDataLength,
                                                          const TInterruptCheck& interrupted)
{
    if (!gMessenger) return rcInternalError;
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(levelDetail, "\n       Local firmware image file is not specified \n");
        return rcFileNotFound;
    }
    const TResult start = CheckPhaseTwoStart(channel, requestDataLength);
    if (start != rcSuccess) return start;
    const TFileHandle file(OpenRegularFileForReading(imageFileName, true));
    if (!file) {
        gMessenger->Print(levelDetail, "\n       Cannot find %s \n", imageFileName);
        return rcFailed;
    }
    return SendAllPieces(channel, ReadFromFile, file.get(), GetFileLength(file.get()), requestDataLength, interrupted);
}

[[nodiscard]] TResult TFirmwareCommands::SendPhaseTwoData(TImageSource& image, uint16_t requestDataLength,
                                                          const TInterruptCheck& interrupted)
{
    const TResult start = CheckPhaseTwoStart(channel, requestDataLength);
    if (start != rcSuccess) return start;
    if (!image.Rewind()) {
        gMessenger->Print(levelDetail, "\n       Reading file error\n");
        return rcFailed;
    }
    return SendAllPieces(channel, ReadImagePiece, &image, image.Length(), requestDataLength, interrupted);
}
