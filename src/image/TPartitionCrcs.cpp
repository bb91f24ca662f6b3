// The partition CRCs of one pass over an image file: each piece is cut at
// the partitions' bounds and continues the CRC of each partition it meets.
#include "image/TPartitionCrcs.h"

#include <algorithm>

#include "image/Crc32.h"

TPartitionCrcs::TPartitionCrcs(const TImageRecord& record)
{
    const size_t count = std::min(
        {static_cast<size_t>(record.partitionCount), record.partitionOffsets.size(), record.partitionSizes.size()});
    partitions.resize(count);
    for (size_t index = 0; index < count; ++index) {
        partitions[index].offset = record.partitionOffsets[index];
        partitions[index].size = record.partitionSizes[index];
    }
}

void TPartitionCrcs::Restart()
{
    for (TPartition& partition : partitions) {
        partition.folded = 0;
        partition.crc = 0;
    }
}

void TPartitionCrcs::Fold(uint64_t position, const uint8_t* data, size_t length)
{
    if (!data || length == 0) return;
    const uint64_t end = position + length;
    for (TPartition& partition : partitions) {
        // Where this partition's next byte lies; bytes before it were
        // folded already or belong to another pass.
        const uint64_t from = std::max(position, partition.offset + partition.folded);
        const uint64_t to = std::min(end, partition.offset + partition.size);
        if (from >= to || from != partition.offset + partition.folded) continue;
        partition.crc = UpdateCrc32(partition.crc, data + (from - position), static_cast<size_t>(to - from));
        partition.folded += to - from;
    }
}

uint32_t TPartitionCrcs::Value(size_t index) const
{
    const TPartition& partition = partitions[index];
    return AppendZeroBytes(partition.crc, partition.size - partition.folded);
}

uint64_t TPartitionCrcs::FirstOffset() const
{
    uint64_t first = UINT64_MAX;
    for (const TPartition& partition : partitions) first = std::min(first, partition.offset);
    return partitions.empty() ? 0 : first;
}
