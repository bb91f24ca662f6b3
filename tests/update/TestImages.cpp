// Builds small valid image files: a header and one partition after it.
#include "TestImages.h"

#include <cstdio>
#include <cstring>

#include "Crc32.h"
#include "ImageHeader.h"

// Builds a valid firmware image in memory and, through WriteTestImage, puts the same bytes into a
// file. The payload is filled first because the partition CRC is taken over it. The header is then
// encoded twice: ComputeHeaderCrc reads encoded bytes, so the first pass gives it something to
// read and the second stores its result.
std::vector<uint8_t> BuildTestImage(const TTestImage& image)
{
    std::vector<uint8_t> bytes(ImageHeaderSize + image.payloadSize);
    // The pattern depends on the position in the file, so two builds with the same payload size
    // carry the same payload.
    for (size_t index = ImageHeaderSize; index < bytes.size(); ++index)
        bytes[index] = static_cast<uint8_t>(index * 13 + 5);
    TImageHeaderFields fields;
    fields.headerVersion = 1;
    fields.partitionCount = 1;
    fields.fwMajor = image.major;
    fields.fwMinor = image.minor;
    fields.fwRevision = image.revision;
    fields.totalImageSize = static_cast<uint32_t>(bytes.size());
    // At most four bytes are copied, so a longer board type is cut.
    memcpy(fields.boardType.data(), image.boardType.data(), image.boardType.size() < 4 ? image.boardType.size() : 4);
    TPartitionEntry partition;
    partition.offset = ImageHeaderSize;
    partition.size = static_cast<uint32_t>(image.payloadSize);
    partition.crc = Crc32Of(bytes.data() + ImageHeaderSize, image.payloadSize);
    fields.partitions.push_back(partition);
    EncodeImageHeader(fields, bytes.data());
    fields.headerCrc = ComputeHeaderCrc(bytes.data());
    EncodeImageHeader(fields, bytes.data());
    return bytes;
}

void WriteTestImage(const std::string& path, const TTestImage& image)
{
    const std::vector<uint8_t> bytes = BuildTestImage(image);
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

TTestImage TestImageOfVersion(uint8_t major, uint8_t minor)
{
    TTestImage image;
    image.major = major;
    image.minor = minor;
    return image;
}
