// The 512-byte image header as it lies in the file: offsets of its fields,
// and the one decoder (and its mirror, the encoder the tests build images
// with). All numbers are little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/Crc32.h"

struct TImageRecord;

namespace ImageHeaderLayout {
const size_t Size = 512;
const size_t HeaderCrc = 0;
const size_t HeaderVersion = 4;
const size_t ImageType = 5;
const size_t PartitionCount = 6;
const size_t ReservedByte = 7;
const size_t FwMajor = 8;
const size_t FwMinor = 9;
const size_t FwRevision = 10; // low byte first
const size_t TotalImageSize = 12;
const size_t BootMajorVersion = 16;
const size_t BootMinorVersion = 20;
const size_t BoardType = 24;
const size_t ReservedWord = 28;
const size_t PartitionTable = 32;
const size_t PartitionEntrySize = 12; // offset, size, CRC-32
const size_t CrcCoveredStart = 4;     // the header CRC covers bytes 4..511
// Entries that end within the header; a larger count cannot be read.
const size_t MaxPartitions = (Size - PartitionTable) / PartitionEntrySize;

static_assert(TotalImageSize + 4 == BootMajorVersion, "header fields are contiguous");
static_assert(BoardType + 4 == ReservedWord && ReservedWord + 4 == PartitionTable,
              "the partition table follows the reserved word");
static_assert(MaxPartitions == 40, "forty partition entries fit the header");
static_assert(PartitionTable + MaxPartitions * PartitionEntrySize <= Size, "table ends within the header");
} // namespace ImageHeaderLayout

// Fills record from the header bytes: every field as stored, the partition
// arrays (at most MaxPartitions entries are read, whatever the count says),
// the computed header CRC and the boot loader presence flag. Reads exactly
// ImageHeaderLayout::Size bytes.
void DecodeImageHeader(const uint8_t* header, const TCrc32Table& crcTable, TImageRecord& record);

// Writes the header fields of record into header (Size bytes, zero elsewhere),
// headerCrc as it stands in the record; entries beyond MaxPartitions are left out.
void EncodeImageHeader(const TImageRecord& record, uint8_t* header);

// CRC-32 of the bytes the header CRC covers.
uint32_t ComputeHeaderCrc(const uint8_t* header, const TCrc32Table& crcTable);

// The presence rule of the boot loader versions: three or more partitions
// and a non-zero byte among the eight version bytes.
uint8_t HasBootVersions(uint8_t partitionCount, const uint8_t* bootMajor, const uint8_t* bootMinor);
