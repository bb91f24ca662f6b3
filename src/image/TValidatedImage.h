// TValidatedImage: an image file that passed validation, kept open on the
// handle validation read, so that every transfer sends the bytes that were
// checked. Each pass folds what it reads into the partition CRCs again, and
// a copy of the image can be read back and checked the same way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ImageSource.h"
#include "base/VersionRecords.h"
#include "image/TPartitionCrcs.h"
#include "platform/FileHandle.h"

class TValidatedImage : public TImageSource {
public:
    // Takes over file, from which header (512 bytes) and, when crcsChecked,
    // the partitions of record were validated.
    TValidatedImage(TFileHandle file, const TImageRecord& record, const uint8_t* header, bool crcsChecked);

    static const size_t HeaderLength = 512;

    const char* Name() const override { return fileName.c_str(); }
    uint64_t Length() const override { return length; }
    [[nodiscard]] bool Rewind() override;
    [[nodiscard]] bool ReadNext(uint8_t* buffer, size_t pieceLength) override;
    [[nodiscard]] TResult CheckPass() override;
    [[nodiscard]] TResult CheckCopy(FILE* copy) override;

private:
    // What one pass over the image or a copy of it has seen so far.
    struct TPass {
        explicit TPass(const TImageRecord& record) : crcs(record) {}
        TPartitionCrcs crcs;
        uint64_t position = 0;
        bool readFailed = false;
        bool headerDiffers = false;
    };
    // Folds one piece at the pass position into its CRCs and header check.
    void FoldPiece(TPass& pass, const uint8_t* data, size_t pieceLength) const;
    // rcSuccess when the pass (over the file, or over a copy) saw the bytes
    // validated; else prints what differs and gives the validation's result.
    [[nodiscard]] TResult CheckFinishedPass(const TPass& pass, bool copy) const;

    TFileHandle file;
    std::string fileName;
    uint64_t length;
    uint8_t header[HeaderLength];
    std::vector<uint32_t> validatedCrcs; // empty when the partitions were not checked
    TPass pass;
};
