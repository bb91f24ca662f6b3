// Byte-for-byte encoding and decoding of the firmware image header. The
// tool keeps its own byte-order helpers (and its own CRC-32) on purpose, apart
// from the program's src/common/ByteOrder.h: an independent check of the format.
#include "ImageHeader.h"

#include "Crc32.h"

#include <algorithm>
#include <cstring>

void PutImageLe32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetImageLe32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

void EncodeImageHeader(const TImageHeaderFields& fields, uint8_t* header512)
{
    std::memset(header512, 0, ImageHeaderSize);
    PutImageLe32(header512 + OffsetHeaderCrc, fields.headerCrc);
    header512[OffsetHeaderVersion] = fields.headerVersion;
    header512[OffsetImageType] = fields.imageType;
    header512[OffsetPartitionCount] = fields.partitionCount;
    header512[OffsetReservedByte] = fields.reservedByte;
    header512[OffsetFwMajor] = fields.fwMajor;
    header512[OffsetFwMinor] = fields.fwMinor;
    header512[OffsetFwRevision] = static_cast<uint8_t>(fields.fwRevision & 0xFFu);
    header512[OffsetFwRevision + 1] = static_cast<uint8_t>(fields.fwRevision >> 8);
    PutImageLe32(header512 + OffsetTotalImageSize, fields.totalImageSize);
    std::memcpy(header512 + OffsetBootMajor, fields.bootMajor.data(), 4);
    std::memcpy(header512 + OffsetBootMinor, fields.bootMinor.data(), 4);
    std::memcpy(header512 + OffsetBoardType, fields.boardType.data(), 4);
    PutImageLe32(header512 + OffsetReservedWord, fields.reservedWord);

    std::memcpy(header512 + PartitionTableOffset, fields.freeArea.data(), fields.freeArea.size());
    const size_t count = std::min(fields.partitions.size(), MaximumPartitions);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* entry = header512 + PartitionTableOffset + i * PartitionEntrySize;
        PutImageLe32(entry, fields.partitions[i].offset);
        PutImageLe32(entry + 4, fields.partitions[i].size);
        PutImageLe32(entry + 8, fields.partitions[i].crc);
    }
}

void DecodeImageHeader(const uint8_t* header512, TImageHeaderFields& fields)
{
    fields.headerCrc = GetImageLe32(header512 + OffsetHeaderCrc);
    fields.headerVersion = header512[OffsetHeaderVersion];
    fields.imageType = header512[OffsetImageType];
    fields.partitionCount = header512[OffsetPartitionCount];
    fields.reservedByte = header512[OffsetReservedByte];
    fields.fwMajor = header512[OffsetFwMajor];
    fields.fwMinor = header512[OffsetFwMinor];
    fields.fwRevision = static_cast<uint16_t>(header512[OffsetFwRevision] | (header512[OffsetFwRevision + 1] << 8));
    fields.totalImageSize = GetImageLe32(header512 + OffsetTotalImageSize);
    std::memcpy(fields.bootMajor.data(), header512 + OffsetBootMajor, 4);
    std::memcpy(fields.bootMinor.data(), header512 + OffsetBootMinor, 4);
    std::memcpy(fields.boardType.data(), header512 + OffsetBoardType, 4);
    fields.reservedWord = GetImageLe32(header512 + OffsetReservedWord);
    std::memcpy(fields.freeArea.data(), header512 + PartitionTableOffset, fields.freeArea.size());

    const size_t count = std::min<size_t>(fields.partitionCount, MaximumPartitions);
    fields.partitions.assign(count, TPartitionEntry{});
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = header512 + PartitionTableOffset + i * PartitionEntrySize;
        fields.partitions[i].offset = GetImageLe32(entry);
        fields.partitions[i].size = GetImageLe32(entry + 4);
        fields.partitions[i].crc = GetImageLe32(entry + 8);
    }
}

uint32_t ComputeHeaderCrc(const uint8_t* header512)
{
    return Crc32Of(header512 + 4, ImageHeaderSize - 4);
}

bool HeaderHasBootVersions(const TImageHeaderFields& fields)
{
    if (fields.partitionCount < 3) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (fields.bootMajor[i] != 0 || fields.bootMinor[i] != 0) return true;
    }
    return false;
}
