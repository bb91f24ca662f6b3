// No header of its own: part of TFirmwareUpdater (update/TFirmwareUpdater.h).
// The kcs update type: the image travels to the BMC in small IPMI requests
// over the host's KCS interface, either as Phase 2 pieces or, with the
// integrated commands, as Retrieve Firmware Image requests with data.
#include <cstdio>
#include <memory>
#include <new>

#include "base/TextValues.h"
#include "platform/FileHandle.h"
#include "platform/PieceReader.h"
#include "commands/FirmwareCommands.h"
#include "image/TFirmwareImage.h"
#include "output/PercentLine.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "update/PollingSteps.h"
#include "update/TFirmwareUpdater.h"
#include "update/UpdateAttempt.h"
#include "update/UpdateInterrupt.h"

namespace {

// A Retrieve Firmware Image request carries 7 bytes before the image bytes.
const uint16_t ChunkHeaderLength = 7;
// The data length travels in one byte.
const uint16_t MaximumChunkLength = 255;

const char* const FileNotSpecified = "\n       Local firmware image file is not specified \n";
const char* const ReadingFileError = "\n       Reading file error\n";
const char* const TransferStatusLine = "\r   File transfer status: %d percent";

} // namespace

TResult TFirmwareUpdater::UpdateFromKcs()
{
    return GuardProcedure([&]() {
        TUpdateTarget target;
        const TResult result = PrepareUpdateEntry(UpdateKcs, target);
        if (!target.proceed) return result;
        return RunAttempts([&]() { return RunKcsUpdate(target.device->name, target.image); });
    });
}

TResult TFirmwareUpdater::RunKcsUpdate(const char* name, TImageRecord* image)
{
    if (!gMessenger) return rcInternalError;
    retryAllowed = 0;
    const TResult input = CheckAttemptInput(name, image);
    if (input != rcSuccess) return input;
    const uint8_t version = gConfiguration->CommandVersionSet() ? 1 : 0;
    TUpdateAttempt attempt;
    attempt.Start(name);
    SetInterruptStage(stageStoppable);
    // A validated image is below 4 GiB; the BMC's size fields are 32-bit.
    SetScratchpadSize(static_cast<uint32_t>(image->fileSize));

    TResult result = CheckUpdateIdle();
    if (result != rcSuccess) return result;

    result = GuardAttemptSteps(attempt, [&]() {
        const TResult opened = OpenAttemptUpdate(attempt, version);
        return opened == rcSuccess ? RunKcsSteps(attempt, version, image) : opened;
    });
    if (result == rcSuccess) return rcSuccess;
    return EndFailedAttempt(result, attempt.cancelNeeded);
}

TResult TFirmwareUpdater::RunKcsSteps(TUpdateAttempt& attempt, uint8_t version, TImageRecord* image)
{
    const char* fileName = image->fileName.c_str();
    TResult result = rcSuccess;
    if (version) {
        result = SetInbandRetrieve(1, attempt.taskId, inbandKcs);
        if (result == rcSuccess) result = TransferImageChunks(1, attempt.taskId, fileName, RequestDataLength);
    } else {
        result = RunKcsPhaseTwo(fileName);
    }
    if (result != rcSuccess) return result;
    result = FlashAndVerify(attempt, version, image, false);
    if (result != rcSuccess) return result;
    retryAllowed = 0;
    gMessenger->Print(levelNormal, "\n   Firmware update successful \n");
    return rcSuccess;
}

TResult TFirmwareUpdater::RunKcsPhaseTwo(const char* imageFileName)
{
    if (!gMessenger) return rcInternalError;
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(levelDetail, "%s", FileNotSpecified);
        return rcFileNotFound;
    }
    gMessenger->Print(levelDetail, "\n   FW Update Phase 2 : ");
    // Every pass sends the whole image again from its first byte.
    return RunTimedPolling(KcsPhaseTwoPoll, PhaseTwoWaitingTime,
                           [&]() { return SendPhaseTwoData(imageFileName, RequestDataLength, CheckInterrupt); });
}

TResult TFirmwareUpdater::TransferImageChunks(uint8_t version, uint8_t taskId, const char* imageFileName,
                                              uint16_t length)
{
    if (!gMessenger) return rcInternalError;
    if (!gConfiguration) {
        gMessenger->Print(levelDetail, "\n   Error on entry of firmware update (configuration handler error). \n");
        return rcInternalError;
    }
    if (IsEmptyText(imageFileName)) {
        gMessenger->Print(levelDetail, "%s", FileNotSpecified);
        return rcFileNotFound;
    }
    // The settings keep the length within 40 to 200; anything else cannot
    // be cut into pieces that fit a request.
    if (length <= ChunkHeaderLength || length - ChunkHeaderLength > MaximumChunkLength) return rcBadData;
    const uint32_t chunk = length - ChunkHeaderLength;

    TFileHandle file(OpenRegularFileForReading(imageFileName, true));
    if (!file) {
        gMessenger->Print(levelDetail, "\n       Cannot find %s \n", imageFileName);
        return rcFailed;
    }
    const uint64_t size = GetFileLength(file.get());
    if (size == 0 || !PieceNumbersSuffice(size, chunk)) {
        gMessenger->Print(levelDetail, "%s", ReadingFileError);
        return rcFailed;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[chunk]);
    if (!buffer) {
        gMessenger->Print(levelDetail, "\n   Allocate memory failed\n");
        return rcOutOfMemory;
    }
    TPieceReader pieces(file.get(), size, chunk);
    TPercentLine percent(*gMessenger, TransferStatusLine);
    percent.Start();
    while (pieces.HasNext()) {
        if (CheckInterrupt() != rcSuccess) return rcInterrupted;
        const bool last = pieces.NextIsLast();
        const uint32_t index = static_cast<uint32_t>(pieces.NextIndex());
        const uint32_t pieceLength = pieces.NextLength();
        if (!pieces.ReadNext(buffer.get())) {
            gMessenger->Print(levelDetail, "%s", ReadingFileError);
            return rcFailed;
        }
        const TResult result = SendRetrieveImageData(version, taskId, last ? LastPieceNumber : index,
                                                     static_cast<uint8_t>(pieceLength), buffer.get());
        if (result != rcSuccess) return result;
        percent.Show(pieces.BytesRead(), size);
    }
    return rcSuccess;
}
