// The simulated BMC's own image check, on the shared header decoder of tools/.
#include "TImageCheck.h"

#include "Crc32.h"
#include "ImageHeader.h"

#include <algorithm>

namespace {

TImageCheckResult Refuse(const std::string& problem)
{
    TImageCheckResult result;
    result.problem = problem;
    return result;
}

// CRC of a partition; bytes it claims beyond the received data count as zero.
uint32_t PartitionCrc(const std::vector<uint8_t>& image, const TPartitionEntry& entry)
{
    uint32_t running = Crc32Begin();
    const uint64_t begin = entry.offset;
    const uint64_t end = begin + entry.size;
    const uint64_t present = std::min<uint64_t>(end, image.size());
    if (begin < present) running = Crc32Update(running, image.data() + begin, static_cast<size_t>(present - begin));
    static const uint8_t zeros[4096] = {};
    for (uint64_t at = std::max(begin, present); at < end;) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(sizeof zeros, end - at));
        running = Crc32Update(running, zeros, step);
        at += step;
    }
    return Crc32End(running);
}

bool TotalSizeFits(uint64_t received, uint32_t total)
{
    return received == total || (received / 512 + 1) * 512 == total;
}

} // namespace

TImageCheckResult CheckFirmwareImage(const std::vector<uint8_t>& image, const std::array<uint8_t, 4>* boardType)
{
    if (image.size() < ImageHeaderSize) return Refuse("image shorter than its header");
    TImageHeaderFields header;
    DecodeImageHeader(image.data(), header);
    if (ComputeHeaderCrc(image.data()) != header.headerCrc) return Refuse("header CRC mismatch");
    if (header.headerVersion != 1) return Refuse("unknown header version");
    if (header.partitionCount == 0 || header.partitionCount > MaximumPartitions) return Refuse("bad partition count");
    if (!TotalSizeFits(image.size(), header.totalImageSize))
        return Refuse("total image size does not match the data received");
    uint64_t end = 0;
    for (size_t i = 0; i < header.partitions.size(); ++i) {
        const TPartitionEntry& entry = header.partitions[i];
        if (entry.size == 0 || entry.offset < ImageHeaderSize) return Refuse("bad partition table");
        end = std::max<uint64_t>(end, static_cast<uint64_t>(entry.offset) + entry.size);
        if (end > header.totalImageSize) return Refuse("partition beyond the total image size");
        if (PartitionCrc(image, entry) != entry.crc) return Refuse("partition CRC mismatch");
    }
    if (end < image.size()) return Refuse("data beyond the last partition");
    if (boardType != nullptr && !std::equal(boardType->begin(), boardType->end(), header.boardType.begin()))
        return Refuse("image built for another board");

    TImageCheckResult result;
    result.valid = true;
    result.version = TFirmwareVersion{header.fwMajor, header.fwMinor, header.fwRevision};
    result.hasBootVersions = HeaderHasBootVersions(header);
    result.bootMajor = header.bootMajor;
    result.bootMinor = header.bootMinor;
    return result;
}
