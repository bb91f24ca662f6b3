// Layout, checksums and damage of generated firmware images.
#include "ImageBuilder.h"

#include "Crc32.h"
#include "ImageHeader.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// A small xorshift generator, so the same seed gives the same bytes everywhere.
void FillPseudoRandom(std::vector<uint8_t>& bytes, uint32_t seed)
{
    uint32_t state = seed == 0 ? 0x9E3779B9u : seed;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
}

bool PartitionBytes(const TPartitionLayout& partition, std::vector<uint8_t>& bytes, std::string& error)
{
    if (!partition.file.empty()) {
        std::ifstream file(partition.file, std::ios::binary);
        if (!file) {
            error = "cannot read partition file " + partition.file;
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return true;
    }
    bytes.assign(partition.size, partition.pattern.value_or(0));
    if (!partition.pattern) FillPseudoRandom(bytes, partition.seed);
    return true;
}

bool ValidEntry(size_t partition, size_t count, std::string& error)
{
    if (partition >= 1 && partition <= count) return true;
    error = "no partition " + std::to_string(partition);
    return false;
}

bool ApplyEntryOverrides(const TImageLayout& layout, TImageHeaderFields& fields, std::string& error)
{
    const size_t count = fields.partitions.size();
    for (const auto& item : layout.offsetOverrides) {
        if (!ValidEntry(item.partition, count, error)) return false;
        fields.partitions[item.partition - 1].offset = item.value;
    }
    for (const auto& item : layout.sizeOverrides) {
        if (!ValidEntry(item.partition, count, error)) return false;
        fields.partitions[item.partition - 1].size = item.value;
    }
    for (const auto& item : layout.crcOverrides) {
        if (!ValidEntry(item.partition, count, error)) return false;
        fields.partitions[item.partition - 1].crc = item.value;
    }
    for (size_t partition : layout.badPartitionCrcs) {
        if (!ValidEntry(partition, count, error)) return false;
        fields.partitions[partition - 1].crc ^= 0xFFFFFFFFu;
    }
    return true;
}

void FillFixedFields(const TImageLayout& layout, TImageHeaderFields& fields)
{
    fields.headerVersion = layout.headerVersion;
    fields.imageType = layout.imageType;
    fields.reservedByte = layout.reservedByte;
    fields.reservedWord = layout.reservedWord;
    fields.fwMajor = layout.fwMajor;
    fields.fwMinor = layout.fwMinor;
    fields.fwRevision = layout.fwRevision;
    fields.bootMajor = layout.bootMajor;
    fields.bootMinor = layout.bootMinor;
    fields.boardType = layout.boardType;
}

} // namespace

bool BuildImage(const TImageLayout& layout, std::vector<uint8_t>& image, std::string& error)
{
    if (layout.partitions.size() > MaximumPartitions) {
        error = "at most 40 partitions fit the header";
        return false;
    }
    TImageHeaderFields fields;
    FillFixedFields(layout, fields);
    image.assign(ImageHeaderSize, 0);
    for (const auto& partition : layout.partitions) {
        std::vector<uint8_t> bytes;
        if (!PartitionBytes(partition, bytes, error)) return false;
        TPartitionEntry entry;
        entry.offset = static_cast<uint32_t>(image.size());
        entry.size = static_cast<uint32_t>(bytes.size());
        entry.crc = Crc32Of(bytes.data(), bytes.size());
        fields.partitions.push_back(entry);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    image.insert(image.end(), layout.appendBytes, 0);

    fields.partitionCount = layout.partitionCount.value_or(static_cast<uint8_t>(fields.partitions.size()));
    fields.totalImageSize = layout.totalImageSize.value_or(static_cast<uint32_t>(image.size()));
    if (!ApplyEntryOverrides(layout, fields, error)) return false;

    EncodeImageHeader(fields, image.data());
    uint32_t crc = ComputeHeaderCrc(image.data());
    if (layout.badHeaderCrc) crc ^= 0xFFFFFFFFu;
    PutImageLe32(image.data() + OffsetHeaderCrc, layout.headerCrc.value_or(crc));

    for (uint32_t offset : layout.flippedBytes) {
        if (offset >= image.size()) {
            error = "byte to damage lies beyond the image: " + std::to_string(offset);
            return false;
        }
        image[offset] = static_cast<uint8_t>(~image[offset]);
    }
    if (layout.truncateTo && *layout.truncateTo < image.size()) image.resize(*layout.truncateTo);
    return true;
}

std::string DescribeImage(const std::vector<uint8_t>& image)
{
    if (image.size() < ImageHeaderSize)
        return "file size " + std::to_string(image.size()) + ": shorter than a header\n";
    TImageHeaderFields fields;
    DecodeImageHeader(image.data(), fields);
    const uint32_t computed = ComputeHeaderCrc(image.data());
    char line[160];
    std::string text;
    std::snprintf(line, sizeof line, "header CRC       0x%08X (%s)\n", fields.headerCrc,
                  computed == fields.headerCrc ? "matches" : "does not match");
    text += line;
    std::snprintf(line, sizeof line, "header version   %u\nimage type       0x%02X\npartition count  %u\n",
                  fields.headerVersion, fields.imageType, fields.partitionCount);
    text += line;
    std::snprintf(line, sizeof line, "firmware         %u.%u.%u\ntotal image size %u (file %zu)\n", fields.fwMajor,
                  fields.fwMinor, fields.fwRevision, fields.totalImageSize, image.size());
    text += line;
    std::snprintf(line, sizeof line, "boot loader      %X.%X.%X / %X.%X.%X%s\n", fields.bootMajor[0],
                  fields.bootMajor[1], fields.bootMajor[2], fields.bootMinor[0], fields.bootMinor[1],
                  fields.bootMinor[2], HeaderHasBootVersions(fields) ? "" : " (not present)");
    text += line;
    std::string board;
    for (uint8_t c : fields.boardType) {
        if (c == 0) break;
        board += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    text += "board type       " + board + "\n";
    for (size_t i = 0; i < fields.partitions.size(); ++i) {
        std::snprintf(line, sizeof line, "partition %-2zu     offset 0x%08X size 0x%08X CRC 0x%08X\n", i + 1,
                      fields.partitions[i].offset, fields.partitions[i].size, fields.partitions[i].crc);
        text += line;
    }
    return text;
}
