// Valid firmware image files for the update tests, built with the image
// format library of the tools (not with the program's own parser).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TTestImage {
    uint8_t major = 2;
    uint8_t minor = 0;
    uint16_t revision = 0;
    size_t payloadSize = 4096; // bytes after the header
    std::string boardType = "VLM1";
};

// Header, one partition with the payload, CRCs right.
std::vector<uint8_t> BuildTestImage(const TTestImage& image);
void WriteTestImage(const std::string& path, const TTestImage& image);
// The default image with another firmware version.
TTestImage TestImageOfVersion(uint8_t major, uint8_t minor);
