// Builds small image files for the tests: a header from a TImageRecord with
// partitions that follow it, CRCs from a bit-at-a-time reference CRC-32 (not
// the program's tables), and switches to damage a field after the fact.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageHeader.h"
#include "image/TFirmwareImage.h"
#include "support/TestFiles.h"

// The plain definition: one bit at a time, polynomial 0xEDB88320.
inline uint32_t ReferenceCrc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t index = 0; index < length; ++index) {
        crc ^= data[index];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

inline uint32_t ReferenceCrc32(const std::vector<uint8_t>& bytes)
{
    return ReferenceCrc32(bytes.data(), bytes.size());
}

struct TImagePlan {
    uint8_t headerVersion = 1;
    uint8_t imageType = 0;
    uint8_t reservedByte = 0;
    uint32_t reservedWord = 0;
    uint8_t fwMajor = 3;
    uint8_t fwMinor = 14;
    uint16_t fwRevision = 258;
    std::string boardType = "AB12";
    uint8_t bootMajor[4] = {0, 0, 0, 0};
    uint8_t bootMinor[4] = {0, 0, 0, 0};
    std::vector<uint32_t> partitionSizes = {600, 300, 124};
    // Damage after the partitions were laid out:
    int partitionCountOverride = -1; // header count other than the table's
    int zeroSizePartition = 0;       // 1-based partition whose size becomes 0
    int badCrcPartition = 0;         // 1-based partition whose CRC is wrong
    bool badHeaderCrc = false;
    int64_t totalSizeDelta = 0;         // added to the true total size
    uint32_t bytesCutFromEnd = 0;       // file shorter than the partitions
    uint32_t zeroTailCut = 0;           // the last partition ends in this many
                                        // zero bytes, left out of the file
    int64_t lastPartitionSizeDelta = 0; // header claims a different last size
    uint32_t lastPartitionOffset = 0;   // header places the last partition here (0: where it lies)
};

// The image bytes: header, then the partitions in order, each filled with a
// pattern that depends on its number and position.
inline std::vector<uint8_t> BuildImage(const TImagePlan& plan)
{
    std::vector<uint8_t> bytes(ImageHeaderLayout::Size, 0);
    TImageRecord record;
    uint32_t offset = static_cast<uint32_t>(ImageHeaderLayout::Size);
    for (size_t index = 0; index < plan.partitionSizes.size(); ++index) {
        const uint32_t size = plan.partitionSizes[index];
        std::vector<uint8_t> content(size);
        for (uint32_t at = 0; at < size; ++at) content[at] = static_cast<uint8_t>((at * 7 + index * 31 + 1) & 0xFF);
        if (index + 1 == plan.partitionSizes.size()) {
            for (uint32_t at = size - std::min(size, plan.zeroTailCut); at < size; ++at) content[at] = 0;
        }
        record.partitionOffsets.push_back(offset);
        record.partitionSizes.push_back(size);
        record.partitionCrcs.push_back(ReferenceCrc32(content));
        bytes.insert(bytes.end(), content.begin(), content.end());
        offset += size;
    }
    record.headerVersion = plan.headerVersion;
    record.imageType = plan.imageType;
    record.partitionCount = static_cast<uint8_t>(
        plan.partitionCountOverride >= 0 ? plan.partitionCountOverride : static_cast<int>(plan.partitionSizes.size()));
    record.reservedByte = plan.reservedByte;
    record.reservedWord = plan.reservedWord;
    record.fwMajor = plan.fwMajor;
    record.fwMinor = plan.fwMinor;
    record.fwRevisionHigh = static_cast<uint8_t>(plan.fwRevision >> 8);
    record.fwRevisionLow = static_cast<uint8_t>(plan.fwRevision & 0xFF);
    record.totalImageSize = static_cast<uint32_t>(static_cast<int64_t>(bytes.size()) + plan.totalSizeDelta);
    for (int index = 0; index < 4; ++index) {
        record.bootMajorVersion[index] = plan.bootMajor[index];
        record.bootMinorVersion[index] = plan.bootMinor[index];
        record.boardType[index] = index < static_cast<int>(plan.boardType.size()) ? plan.boardType[index] : '\0';
    }
    if (plan.zeroSizePartition > 0) record.partitionSizes[plan.zeroSizePartition - 1] = 0;
    if (plan.badCrcPartition > 0) record.partitionCrcs[plan.badCrcPartition - 1] ^= 0x00010000u;
    if (plan.lastPartitionOffset != 0 && !record.partitionOffsets.empty()) {
        record.partitionOffsets.back() = plan.lastPartitionOffset;
    }
    if (!record.partitionSizes.empty()) {
        record.partitionSizes.back() =
            static_cast<uint32_t>(static_cast<int64_t>(record.partitionSizes.back()) + plan.lastPartitionSizeDelta);
    }
    EncodeImageHeader(record, bytes.data());
    uint32_t headerCrc = ReferenceCrc32(bytes.data() + 4, ImageHeaderLayout::Size - 4);
    if (plan.badHeaderCrc) headerCrc ^= 1u;
    for (int index = 0; index < 4; ++index) bytes[index] = static_cast<uint8_t>(headerCrc >> (8 * index));
    bytes.resize(bytes.size() - plan.bytesCutFromEnd - plan.zeroTailCut);
    return bytes;
}

inline void WriteImage(const std::string& path, const TImagePlan& plan)
{
    const std::vector<uint8_t> bytes = BuildImage(plan);
    WriteBinaryFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}
