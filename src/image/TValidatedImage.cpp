// The validated image's passes: pieces read in order from the kept handle,
// folded into the partition CRCs and compared with the validated header;
// a copy is read back in blocks and judged by the same rule.
#include "image/TValidatedImage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "output/TMessenger.h"
#include "platform/FileAccess.h"

namespace {

const size_t CopyCheckBlockLength = 64u << 10;

} // namespace

TValidatedImage::TValidatedImage(TFileHandle file, const TImageRecord& record, const uint8_t* headerBytes,
                                 bool crcsChecked)
    : file(std::move(file)), fileName(record.fileName), length(record.fileSize), pass(record)
{
    memcpy(header, headerBytes, HeaderLength);
    if (crcsChecked) validatedCrcs = record.partitionCrcs;
    validatedCrcs.resize(crcsChecked ? pass.crcs.Count() : 0);
}

bool TValidatedImage::Rewind()
{
    pass.crcs.Restart();
    pass.position = 0;
    pass.headerDiffers = false;
    pass.readFailed = !PlatformSeekFile(file.get(), 0);
    if (!pass.readFailed) AdviseSequentialRead(file.get());
    return !pass.readFailed;
}

bool TValidatedImage::ReadNext(uint8_t* buffer, size_t pieceLength)
{
    if (pass.readFailed || !buffer || pieceLength > length - pass.position) {
        pass.readFailed = true;
        return false;
    }
    if (fread(buffer, 1, pieceLength, file.get()) != pieceLength) {
        pass.readFailed = true;
        return false;
    }
    FoldPiece(pass, buffer, pieceLength);
    return true;
}

void TValidatedImage::FoldPiece(TPass& into, const uint8_t* data, size_t pieceLength) const
{
    if (into.position < HeaderLength) {
        const size_t overlap = std::min<uint64_t>(pieceLength, HeaderLength - into.position);
        if (memcmp(data, header + into.position, overlap) != 0) into.headerDiffers = true;
    }
    if (!validatedCrcs.empty()) into.crcs.Fold(into.position, data, pieceLength);
    into.position += pieceLength;
}

TResult TValidatedImage::CheckPass()
{
    return CheckFinishedPass(pass, false);
}

TResult TValidatedImage::CheckCopy(FILE* copy)
{
    TPass copyPass(TImageRecord{});
    copyPass.crcs = pass.crcs;
    copyPass.crcs.Restart();
    const std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[CopyCheckBlockLength]);
    if (!copy || !block || !PlatformSeekFile(copy, 0)) {
        copyPass.readFailed = true;
        return CheckFinishedPass(copyPass, true);
    }
    while (copyPass.position < length) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(CopyCheckBlockLength, length - copyPass.position));
        if (fread(block.get(), 1, wanted, copy) != wanted) {
            copyPass.readFailed = true;
            break;
        }
        FoldPiece(copyPass, block.get(), wanted);
    }
    // A copy longer than the image is not the image either.
    if (!copyPass.readFailed && fgetc(copy) != EOF) ++copyPass.position;
    return CheckFinishedPass(copyPass, true);
}

TResult TValidatedImage::CheckFinishedPass(const TPass& finished, bool copy) const
{
    char what[40] = "";
    bool differs = true;
    if (finished.readFailed) snprintf(what, sizeof what, "reading it failed");
    else if (finished.position != length) snprintf(what, sizeof what, "its length");
    else differs = false;
    if (!differs && finished.headerDiffers) {
        snprintf(what, sizeof what, "its header");
        differs = true;
    }
    for (size_t index = 0; !differs && index < validatedCrcs.size(); ++index) {
        if (finished.crcs.Value(index) == validatedCrcs[index]) continue;
        snprintf(what, sizeof what, "partition %lu", static_cast<unsigned long>(index) + 1);
        differs = true;
    }
    if (!differs) return rcSuccess;
    if (!gMessenger) return rcErrorInFile;
    if (copy) {
        gMessenger->Print(levelError, "\n   The copy of %s on the USB disk differs from the validated image (%s)\n",
                          fileName.c_str(), what);
    } else {
        gMessenger->Print(levelError, "\n   Image file %s changed after it was validated (%s): nothing is flashed\n",
                          fileName.c_str(), what);
    }
    return rcErrorInFile;
}
