// Decoding and encoding of the image header. The only code that knows where
// a field sits in the file; everything else works on TImageRecord.
#include "image/ImageHeader.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "image/TFirmwareImage.h"

namespace {

size_t ReadableEntries(uint8_t partitionCount)
{
    return std::min<size_t>(partitionCount, ImageHeaderLayout::MaxPartitions);
}

} // namespace

uint8_t HasBootVersions(uint8_t partitionCount, const uint8_t* bootMajor, const uint8_t* bootMinor)
{
    if (partitionCount < 3) return 0;
    for (int index = 0; index < 4; ++index) {
        if (bootMajor[index] != 0 || bootMinor[index] != 0) return 1;
    }
    return 0;
}

uint32_t ComputeHeaderCrc(const uint8_t* header, const TCrc32Table& crcTable)
{
    using namespace ImageHeaderLayout;
    return crcTable.Update(0, header + CrcCoveredStart, Size - CrcCoveredStart);
}

void DecodeImageHeader(const uint8_t* header, const TCrc32Table& crcTable, TImageRecord& record)
{
    using namespace ImageHeaderLayout;
    record.headerCrc = GetLittleEndian32(header + HeaderCrc);
    record.headerVersion = header[HeaderVersion];
    record.imageType = header[ImageType];
    record.partitionCount = header[PartitionCount];
    record.reservedByte = header[ReservedByte];
    record.fwMajor = header[FwMajor];
    record.fwMinor = header[FwMinor];
    record.fwRevisionLow = header[FwRevision];
    record.fwRevisionHigh = header[FwRevision + 1];
    record.totalImageSize = GetLittleEndian32(header + TotalImageSize);
    memcpy(record.bootMajorVersion, header + BootMajorVersion, 4);
    memcpy(record.bootMinorVersion, header + BootMinorVersion, 4);
    memcpy(record.boardType, header + BoardType, 4);
    record.reservedWord = GetLittleEndian32(header + ReservedWord);

    const size_t entries = ReadableEntries(record.partitionCount);
    record.partitionOffsets.assign(entries, 0);
    record.partitionSizes.assign(entries, 0);
    record.partitionCrcs.assign(entries, 0);
    for (size_t index = 0; index < entries; ++index) {
        const uint8_t* entry = header + PartitionTable + index * PartitionEntrySize;
        record.partitionOffsets[index] = GetLittleEndian32(entry);
        record.partitionSizes[index] = GetLittleEndian32(entry + 4);
        record.partitionCrcs[index] = GetLittleEndian32(entry + 8);
    }

    record.computedHeaderCrc = ComputeHeaderCrc(header, crcTable);
    record.hasBootVersions = HasBootVersions(record.partitionCount, record.bootMajorVersion, record.bootMinorVersion);
}

void EncodeImageHeader(const TImageRecord& record, uint8_t* header)
{
    using namespace ImageHeaderLayout;
    memset(header, 0, Size);
    PutLittleEndian32(header + HeaderCrc, record.headerCrc);
    header[HeaderVersion] = record.headerVersion;
    header[ImageType] = static_cast<uint8_t>(record.imageType);
    header[PartitionCount] = record.partitionCount;
    header[ReservedByte] = record.reservedByte;
    header[FwMajor] = record.fwMajor;
    header[FwMinor] = record.fwMinor;
    header[FwRevision] = record.fwRevisionLow;
    header[FwRevision + 1] = record.fwRevisionHigh;
    PutLittleEndian32(header + TotalImageSize, record.totalImageSize);
    memcpy(header + BootMajorVersion, record.bootMajorVersion, 4);
    memcpy(header + BootMinorVersion, record.bootMinorVersion, 4);
    memcpy(header + BoardType, record.boardType, 4);
    PutLittleEndian32(header + ReservedWord, record.reservedWord);

    size_t entries = std::min(ReadableEntries(record.partitionCount), record.partitionOffsets.size());
    entries = std::min(entries, std::min(record.partitionSizes.size(), record.partitionCrcs.size()));
    for (size_t index = 0; index < entries; ++index) {
        uint8_t* entry = header + PartitionTable + index * PartitionEntrySize;
        PutLittleEndian32(entry, record.partitionOffsets[index]);
        PutLittleEndian32(entry + 4, record.partitionSizes[index]);
        PutLittleEndian32(entry + 8, record.partitionCrcs[index]);
    }
}
