// Everything the image tool is told about the file to write: the header
// fields, the partitions and their contents, and the damage to apply after
// the correct values were computed.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TPartitionLayout {
    std::string file; // contents from this file, or else generated:
    uint32_t size = 0;
    std::optional<uint8_t> pattern; // every byte this value; else pseudo-random
    uint32_t seed = 1;
};

// An override of one partition table entry, numbered from 1.
struct TEntryOverride {
    size_t partition = 1;
    uint32_t value = 0;
};

struct TImageLayout {
    std::string outputPath;
    uint8_t headerVersion = 1;
    uint8_t imageType = 0;
    uint8_t reservedByte = 0;
    uint32_t reservedWord = 0;
    uint8_t fwMajor = 1;
    uint8_t fwMinor = 0;
    uint16_t fwRevision = 0;
    std::array<uint8_t, 4> bootMajor{};
    std::array<uint8_t, 4> bootMinor{};
    std::array<uint8_t, 4> boardType{'V', 'L', 'M', '1'};
    std::vector<TPartitionLayout> partitions;

    // Damage and overrides, applied over the computed values.
    std::optional<uint8_t> partitionCount;
    std::optional<uint32_t> totalImageSize;
    std::optional<uint32_t> headerCrc;
    bool badHeaderCrc = false;
    std::vector<TEntryOverride> offsetOverrides;
    std::vector<TEntryOverride> sizeOverrides;
    std::vector<TEntryOverride> crcOverrides;
    std::vector<size_t> badPartitionCrcs;
    std::vector<uint32_t> flippedBytes; // file offsets whose byte is inverted at the end
    uint32_t appendBytes = 0;           // zero bytes after the last partition
    std::optional<uint32_t> truncateTo; // file cut to this length at the end
    bool print = false;
};
