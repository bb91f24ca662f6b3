// The kcs update type's image transfer: Phase 2 of the whole image, or the
// image in numbered pieces with the integrated commands.
#include "update/TKcsDelivery.h"

#include <cstdio>

#include "base/TextValues.h"
#include "base/TPlainImageFile.h"
#include "platform/PieceReader.h"
#include "commands/TFirmwareCommands.h"
#include "image/TFirmwareImage.h"
#include "commands/ImagePieces.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "settings/TConfiguration.h"
#include "update/PollingSteps.h"

namespace {

// What a Retrieve Firmware Image request carries before the image bytes.
const uint16_t ChunkHeaderLength = sizeof(TRetrieveDataHeader);
// The data length travels in one byte.
const uint16_t MaximumChunkLength = 255;

const char* const FileNotSpecified = "\n       Local firmware image file is not specified \n";
const char* const ReadingFileError = "\n       Reading file error\n";

} // namespace

TResult TKcsDelivery::Deliver(uint8_t version, uint8_t taskId, TImageSource& image)
{
    if (!version) return RunKcsPhaseTwo(image);
    const TResult result = steps.SetInbandRetrieve(1, taskId, inbandKcs);
    if (result != rcSuccess) return result;
    return TransferImageChunks(1, taskId, image, timings.RequestDataLength);
}

TResult TKcsDelivery::RunKcsPhaseTwo(TImageSource& image)
{
    if (!gMessenger) return rcInternalError;
    gMessenger->Print(levelDetail, "\n   FW Update Phase 2 : ");
    // Every pass sends the whole image again from its first byte.
    const TResult result =
        RunTimedPolling(steps.Commands(), steps.Interrupts(), KcsPhaseTwoPoll, timings.PhaseTwoWaitingTime, [&]() {
            return steps.Commands().SendPhaseTwoData(image, timings.RequestDataLength, steps.Interrupts().AsCheck());
        });
    return result == rcSuccess ? image.CheckPass() : result;
}

TResult TKcsDelivery::RunKcsPhaseTwo(const char* imageFileName)
{
    if (!gMessenger) return rcInternalError;
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(levelDetail, "%s", FileNotSpecified);
        return rcFileNotFound;
    }
    gMessenger->Print(levelDetail, "\n   FW Update Phase 2 : ");
    return RunTimedPolling(steps.Commands(), steps.Interrupts(), KcsPhaseTwoPoll, timings.PhaseTwoWaitingTime, [&]() {
        return steps.Commands().SendPhaseTwoData(imageFileName, timings.RequestDataLength,
                                                 steps.Interrupts().AsCheck());
    });
}

TResult TKcsDelivery::TransferImageChunks(uint8_t version, uint8_t taskId, const char* imageFileName, uint16_t length)
{
    if (!gMessenger) return rcInternalError;
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(levelDetail, "%s", FileNotSpecified);
        return rcFileNotFound;
    }
    TPlainImageFile file(imageFileName);
    if (!file.IsOpen()) {
        gMessenger->Print(levelDetail, "\n       Cannot find %s \n", imageFileName);
        return rcFailed;
    }
    return TransferImageChunks(version, taskId, file, length);
}

TResult TKcsDelivery::TransferImageChunks(uint8_t version, uint8_t taskId, TImageSource& image, uint16_t length)
{
    if (!gMessenger) return rcInternalError;
    if (!steps.Objects().settings) {
        gMessenger->Print(levelDetail, "\n   Error on entry of firmware update (configuration handler error). \n");
        return rcInternalError;
    }
    // The settings keep the length within 40 to 200; anything else cannot
    // be cut into pieces that fit a request.
    if (length <= ChunkHeaderLength || length - ChunkHeaderLength > MaximumChunkLength) return rcBadData;
    const uint32_t chunk = length - ChunkHeaderLength;

    const uint64_t size = image.Length();
    if (size == 0 || !PieceNumbersSuffice(size, chunk) || !image.Rewind()) {
        gMessenger->Print(levelDetail, "%s", ReadingFileError);
        return rcFailed;
    }
    const TResult sent = SendImagePieces(ReadImagePiece, &image, size, chunk, steps.Interrupts().AsCheck(),
                                         [&](uint32_t number, const uint8_t* data, uint32_t pieceLength) {
                                             return steps.Commands().SendRetrieveImageData(
                                                 version, taskId, number, static_cast<uint8_t>(pieceLength), data);
                                         });
    if (sent != rcSuccess) return sent;
    return image.CheckPass();
}
