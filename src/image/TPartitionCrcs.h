// TPartitionCrcs: the CRC-32 of every partition of an image, built up while
// the file goes past once from front to back in pieces of any length. The
// validation and every transfer of the image fold their bytes through it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/VersionRecords.h"

class TPartitionCrcs {
public:
    // The partitions of the header in record; only their offsets and sizes count.
    explicit TPartitionCrcs(const TImageRecord& record);

    // Forgets every byte folded so far.
    void Restart();
    // Folds the file's bytes [position, position + length) into each
    // partition they fall in. Partitions may overlap and stand in any order,
    // but the bytes of one partition must come in their order.
    void Fold(uint64_t position, const uint8_t* data, size_t length);
    // The CRC-32 of partition index: the bytes folded so far followed by
    // zeros up to its size (held nowhere: the tail past the file's end).
    uint32_t Value(size_t index) const;
    size_t Count() const { return partitions.size(); }
    // Where the first byte of any partition lies: a pass may start there.
    uint64_t FirstOffset() const;
    // Where partition index ends: it is complete once the pass got there.
    uint64_t End(size_t index) const { return partitions[index].offset + partitions[index].size; }

private:
    struct TPartition {
        uint64_t offset = 0;
        uint64_t size = 0;
        uint64_t folded = 0;
        uint32_t crc = 0;
    };
    std::vector<TPartition> partitions;
};
