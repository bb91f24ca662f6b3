// No header of its own: the validation half of TFirmwareImage (image/TFirmwareImage.h).
// Reading and validating the image files: the header tests in their fixed
// order, the board type asked of the BMC, the header CRC and, when the
// verify-image switch is on, the CRC-32 of every partition.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <new>
#include <utility>

#include "base/OutsideText.h"
#include "image/ImageHeader.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "platform/FileAccess.h"
#include "platform/SystemError.h"
#include "settings/TConfiguration.h"

namespace {

void PrintMessage(TMessageLevel level, const char* format, ...) TARVIK_PRINTF_LIKE(2, 3);

void PrintMessage(TMessageLevel level, const char* format, ...)
{
    if (!gMessenger) return;
    va_list arguments;
    va_start(arguments, format);
    gMessenger->PrintV(level, format, arguments);
    va_end(arguments);
}

uint8_t ImageTypeSetting()
{
    return gConfiguration ? gConfiguration->ImageType() : 0;
}

// A board type as text: at most four characters, ending early at a zero;
// it comes from the file or the BMC, so it is shown escaped.
std::string BoardTypeText(const char* bytes)
{
    return EscapeOutsideText(std::string(bytes, strnlen(bytes, 4)));
}

// Where the partition ends; kept wide so that offset plus size cannot wrap.
uint64_t PartitionEnd(uint32_t offset, uint32_t size)
{
    return static_cast<uint64_t>(offset) + size;
}

} // namespace

TResult TFirmwareImage::ReadAndValidate()
{
    validCount = 0;
    const TResult allocated = AllocateRecords();
    if (allocated != rcSuccess) return allocated;

    uint8_t* header = new (std::nothrow) uint8_t[HeaderSize];
    if (!header) {
        PrintMessage(levelDetail, "\n       Out of memory\n");
        return rcOutOfMemory;
    }

    TResult result = rcSuccess;
    for (uint8_t index = 0; index < fileList->count; ++index) {
        result = ReadOneImage(fileList->names[index], header);
    }
    if (validCount > 0) {
        result = rcSuccess;
    } else if (!records.empty()) {
        records[0] = TImageRecord();
        current = &records[0];
    }
    delete[] header;
    return result;
}

TResult TFirmwareImage::ReadOneImage(const std::string& name, uint8_t* header)
{
    current = &records[validCount];
    *current = TImageRecord();
    current->fileName = name;
    const std::string shownName = EscapeOutsidePath(current->fileName);
    const char* fileName = shownName.c_str();
    PrintMessage(levelDetail, "\n   Read and validate %s ", fileName);
    current->headerRead = 0;

    ClearSystemError();
    reading.reset(OpenRegularFileForReading(current->fileName.c_str(), true));
    if (!reading) {
        const int error = LastSystemError();
        AddError("\n   Cannot open %s \n", fileName);
        if (gMessenger) gMessenger->PrintFailureReason("   ", error);
        return rcOpenInputFileFailed;
    }
    current->fileSize = GetFileLength(reading.get());
    if (current->fileSize < HeaderSize) {
        reading.reset();
        PrintMessage(levelDetail, "\n       Bad input file size\n");
        return rcErrorInFile;
    }
    const size_t headerBytes = fread(header, 1, HeaderSize, reading.get());
    if (headerBytes < HeaderSize) {
        reading.reset();
        PrintMessage(levelDetail, "\n       Reading %s failed\n", fileName);
        return rcErrorInFile;
    }
    current->headerRead = 1;
    (void)ParseHeader(header);

    PrintMessage(levelDetail, "\n   Check image file header: \n");
    const TResult result = CheckImage(header);
    if (result == rcSuccess) {
        // The transfers read this same open file: what they send is what was checked.
        opened[validCount].reset(new (std::nothrow)
                                     TValidatedImage(std::move(reading), *current, header, GetVerifyImage() == 1));
        ++validCount;
        if (GetVerifyImage() == 1) {
            PrintMessage(levelDetail, "\n\n");
            PrintMessage(levelNormal, "\n   Validate image header of %s : OK\n", fileName);
        }
    } else if (GetVerifyImage() != 0) {
        AddError("\n   Validate image header of %s : failed\n\n", fileName);
    }
    reading.reset();
    return result;
}

TResult TFirmwareImage::CheckImage(const uint8_t* header)
{
    const TResult result = CheckHeader(header);
    if (current->headerCrc != current->computedHeaderCrc) {
        AddError("\n   %s: invalid header CRC !! \n", EscapeOutsidePath(current->fileName).c_str());
        return rcErrorInFile;
    }
    return result;
}

TResult TFirmwareImage::CheckHeader(const uint8_t*)
{
    const std::string shownName = EscapeOutsidePath(current->fileName);
    const char* fileName = shownName.c_str();
    if (current->headerVersion != 1) {
        AddError("\r   %s: invalid header version !! \n", fileName);
        return rcErrorInFile;
    }
    const uint8_t expectedType = ImageTypeSetting();
    if (expectedType != current->imageType) {
        if (expectedType != 0) {
            AddError("\n   %s: invalid image type !! (expected type is 0x%X, but actual type is 0x%X) \n", fileName,
                     static_cast<unsigned>(expectedType), static_cast<unsigned>(current->imageType));
            return rcErrorInFile;
        }
        PrintMessage(levelDetail, "\n   The image type of %s is 0x%X \n", fileName,
                     static_cast<unsigned>(current->imageType));
    }
    if (current->reservedByte != 0 || current->reservedWord != 0) {
        AddError("\r   %s: invalid reserved byte in header !! \n", fileName);
        return rcErrorInFile;
    }
    const TResult table = CheckPartitionTable();
    if (table != rcSuccess) return table;
    if (!CheckTotalSize()) {
        AddError("\r   invalid total image size !! \n");
        return rcErrorInFile;
    }
    if (!CheckBoardType()) return rcErrorInFile;
    if (current->headerCrc != current->computedHeaderCrc) return rcErrorInFile;
    return GetVerifyImage() == 1 ? CheckPartitionCrcs() : rcSuccess;
}

TResult TFirmwareImage::CheckPartitionTable()
{
    const std::string shownName = EscapeOutsidePath(current->fileName);
    const char* fileName = shownName.c_str();
    const uint8_t count = current->partitionCount;
    if (count == 0) {
        AddError("\r   %s: cannot find any partition !! \n", fileName);
        return rcErrorInFile;
    }
    // A longer table would run past the header; its entries were never read.
    if (count > ImageHeaderLayout::MaxPartitions) {
        AddError("\r   %s: the partition table of %d partitions does not fit in the header !! \n", fileName,
                 static_cast<int>(count));
        return rcErrorInFile;
    }
    for (uint8_t index = 0; index < count; ++index) {
        if (current->partitionSizes[index] == 0) {
            AddError("\r   %s: the size of partition %d = 0 !! \n", fileName, index + 1);
            return rcErrorInFile;
        }
    }
    const size_t last = count - 1u;
    if (PartitionEnd(current->partitionOffsets[last], current->partitionSizes[last]) < current->fileSize) {
        AddError("\r   %s: the firmware image file size is greater than the sum of header size and all "
                 "partitions' size !! \n",
                 fileName);
        return rcErrorInFile;
    }
    return rcSuccess;
}

bool TFirmwareImage::CheckTotalSize()
{
    const uint64_t fileSize = current->fileSize;
    if (fileSize == current->totalImageSize) {
        PrintMessage(levelDetail, "\n   Total image size tiely matches expected size \n");
        return true;
    }
    // The zero fill up to the next 512-byte boundary may be left out of the file.
    const uint64_t roundedUp = (fileSize / 512 + 1) * 512;
    if (roundedUp == current->totalImageSize) {
        PrintMessage(levelDetail,
                     "\n   Total image size matches expected size - no zero padding at rear (optional) \n");
        return true;
    }
    PrintMessage(levelDetail, "\n   Total image size does not match expected size \n");
    return false;
}

bool TFirmwareImage::CheckBoardType()
{
    uint32_t answer = 0;
    const TResult result =
        boardTypeSource.ask ? boardTypeSource.ask(boardTypeSource.context, &answer) : rcInternalError;
    if (result == rcBoardTypeNotSupported) return true;
    if (result != rcSuccess) {
        AddError("\n\r   Error: fail to get board type! \n\n");
        return false;
    }
    // The BMC's board type arrives as a little-endian number; compare its bytes
    // in the order they stand in the header.
    char bmcType[4];
    for (int index = 0; index < 4; ++index) bmcType[index] = static_cast<char>((answer >> (8 * index)) & 0xFF);
    if (memcmp(bmcType, current->boardType, 4) == 0) {
        PrintMessage(levelDetail, "\n   Check board type OK \n");
        return true;
    }
    AddError("\n\r   Error: %s has invalid board type: %s, expected: %s \n\n",
             EscapeOutsidePath(current->fileName).c_str(), BoardTypeText(current->boardType).c_str(),
             BoardTypeText(bmcType).c_str());
    return false;
}

TResult TFirmwareImage::CheckPartitionCrcs()
{
    if (!reading) {
        AddError("\n   Cannot open image file %s \n", EscapeOutsidePath(current->fileName).c_str());
        current->headerRead = 0;
        return rcOpenInputFileFailed;
    }
    PrintMessage(levelDetail, "\n   Check Partition CRC: \n");
    // One pass from the first partition's byte to the last: each partition
    // is complete once the pass has gone past its end, whatever their order.
    TPartitionCrcs crcs(*current);
    readPosition = crcs.FirstOffset();
    readEnded = !PlatformSeekFile(reading.get(), readPosition);
    AdviseSequentialRead(reading.get());
    for (size_t index = 0; index < current->partitionCount; ++index) {
        const TResult result = CheckOnePartition(crcs, index);
        if (result != rcSuccess) return result;
    }
    PrintMessage(levelNormal, "\r%79s", " ");
    PrintMessage(levelDetail, "\n   Validated CRC-32 of all partitions successful\n");
    return rcSuccess;
}

// Checks one partition's CRC-32 once the pass has read all of it that the
// file holds; bytes the partition claims beyond the end of the file count
// as zeros and are folded in without being stored or read.
TResult TFirmwareImage::CheckOnePartition(TPartitionCrcs& crcs, size_t index)
{
    const std::string shownName = EscapeOutsidePath(current->fileName);
    const char* fileName = shownName.c_str();
    const uint32_t offset = current->partitionOffsets[index];
    const uint32_t size = current->partitionSizes[index];
    const unsigned long number = static_cast<unsigned long>(index) + 1;
    PrintMessage(levelDetail, "\n   Expected Image Partition Offset = 0x%08lX ", static_cast<unsigned long>(offset));
    PrintMessage(levelDetail, "\n   Expected Image Partition Size = 0x%08lX ", static_cast<unsigned long>(size));
    char label[80];
    snprintf(label, sizeof label, "\r   Validating Image Header (Partition %d) ... ", static_cast<int>(number));
    if (gMessenger) gMessenger->ShowSpinner(static_cast<int>(index), label);

    if (!readBlock) readBlock.reset(new (std::nothrow) uint8_t[ReadBlockLength]);
    if (!readBlock) {
        AddError("\n   Cannot allocate memory (" TARVIK_FMT_U64 " bytes) for reading %s \n", current->fileSize,
                 fileName);
        return rcOutOfMemory;
    }
    ReadPartitionsThrough(crcs, crcs.End(index));
    if (crcs.Value(index) != current->partitionCrcs[index]) {
        AddError("\r   %s: invalid CRC in partition %lu \n", fileName, number);
        PrintMessage(levelDetail, "\n   Validate CRC in partition %lu failed\n", number);
        return rcErrorInFile;
    }
    PrintMessage(levelDetail, "\n   Validate CRC in partition %lu OK\n", number);
    return rcSuccess;
}

void TFirmwareImage::ReadPartitionsThrough(TPartitionCrcs& crcs, uint64_t end)
{
    const uint64_t last = std::min<uint64_t>(end, current->fileSize);
    while (!readEnded && readPosition < last) {
        const size_t wanted =
            static_cast<size_t>(std::min<uint64_t>(ReadBlockLength, current->fileSize - readPosition));
        const size_t got = fread(readBlock.get(), 1, wanted, reading.get());
        crcs.Fold(readPosition, readBlock.get(), got);
        readPosition += got;
        // A short read leaves the rest of the file out, as zeros.
        if (got < wanted) readEnded = true;
    }
}
