// The 512-byte header of a firmware image file, encoded and decoded in this
// one place for the image tool and the simulator's image check. Every field is
// kept as raw as the file holds it, so damaged headers can be written too.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t ImageHeaderSize = 512;
constexpr size_t PartitionTableOffset = 32;
constexpr size_t PartitionEntrySize = 12;
constexpr size_t MaximumPartitions = (ImageHeaderSize - PartitionTableOffset) / PartitionEntrySize;
static_assert(MaximumPartitions == 40, "the partition table must end within the header");

// Offsets of the fixed fields.
constexpr size_t OffsetHeaderCrc = 0;
constexpr size_t OffsetHeaderVersion = 4;
constexpr size_t OffsetImageType = 5;
constexpr size_t OffsetPartitionCount = 6;
constexpr size_t OffsetReservedByte = 7;
constexpr size_t OffsetFwMajor = 8;
constexpr size_t OffsetFwMinor = 9;
constexpr size_t OffsetFwRevision = 10;
constexpr size_t OffsetTotalImageSize = 12;
constexpr size_t OffsetBootMajor = 16;
constexpr size_t OffsetBootMinor = 20;
constexpr size_t OffsetBoardType = 24;
constexpr size_t OffsetReservedWord = 28;
static_assert(OffsetReservedWord + 4 == PartitionTableOffset, "fixed fields fill the first 32 bytes");

struct TPartitionEntry {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t crc = 0;
};

struct TImageHeaderFields {
    uint32_t headerCrc = 0;
    uint8_t headerVersion = 1;
    uint8_t imageType = 0;
    uint8_t partitionCount = 0; // the byte as written; may differ from partitions.size()
    uint8_t reservedByte = 0;
    uint8_t fwMajor = 0;
    uint8_t fwMinor = 0;
    uint16_t fwRevision = 0;
    uint32_t totalImageSize = 0;
    std::array<uint8_t, 4> bootMajor{};
    std::array<uint8_t, 4> bootMinor{};
    std::array<uint8_t, 4> boardType{};
    uint32_t reservedWord = 0;
    std::vector<TPartitionEntry> partitions; // at most MaximumPartitions are written
    // Header bytes 32 to 511 as they lie under and after the table; the
    // partition entries are written over them.
    std::array<uint8_t, ImageHeaderSize - PartitionTableOffset> freeArea{};
};

// Writes every field into the 512 bytes; the stored headerCrc is written as
// given (see ComputeHeaderCrc for the right value).
void EncodeImageHeader(const TImageHeaderFields& fields, uint8_t* header512);
// Reads every field; the partition entries read are min(partitionCount, 40).
void DecodeImageHeader(const uint8_t* header512, TImageHeaderFields& fields);
// CRC-32 over header bytes 4 to 511.
uint32_t ComputeHeaderCrc(const uint8_t* header512);
// Boot loader versions count only with three or more partitions and a
// non-zero byte among bytes 16 to 23.
bool HeaderHasBootVersions(const TImageHeaderFields& fields);

void PutImageLe32(uint8_t* at, uint32_t value);
uint32_t GetImageLe32(const uint8_t* at);
