// The version records that several layers share: what the BMC runs
// (TDeviceRecord) and what an image file's header says (TImageRecord). Plain
// values, so the tables and the checks can take them without their owners.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum TDeviceState : int32_t { DeviceAbsent = 0, DeviceFound = 1, ImageMatched = 2 };

// The identifier of the BMC; only a record carrying it has its versions read.
const int32_t BmcDeviceId = 174;

struct TDeviceRecord {
    uint8_t imageIndex = 0;
    int32_t deviceId = BmcDeviceId;
    int32_t state = DeviceAbsent;
    char name[40] = "Velmora";
    uint8_t fwMajor = 0;
    uint8_t fwMinor = 0;
    uint8_t fwRevisionHigh = 0;
    uint8_t fwRevisionLow = 0;
    uint8_t hasBootVersions = 0;
    uint8_t bootMajorVersion[4] = {};
    uint8_t bootMinorVersion[4] = {};
};

// The parsed 512-byte header of one image file, its name and its size.
struct TImageRecord {
    uint32_t headerCrc = 0;
    uint8_t headerVersion = 0;
    uint32_t imageType = 0;
    uint8_t partitionCount = 0;
    uint8_t reservedByte = 0;
    uint8_t fwMajor = 0;
    uint8_t fwMinor = 0;
    uint8_t fwRevisionHigh = 0;
    uint8_t fwRevisionLow = 0;
    uint32_t totalImageSize = 0;
    uint8_t bootMajorVersion[4] = {};
    uint8_t bootMinorVersion[4] = {};
    char boardType[4] = {};
    uint32_t reservedWord = 0;
    std::vector<uint32_t> partitionOffsets;
    std::vector<uint32_t> partitionSizes;
    std::vector<uint32_t> partitionCrcs;
    uint8_t hasBootVersions = 0;
    uint64_t fileSize = 0; // the true length; 4 GiB or more is no image
    std::string fileName;  // at most 255 characters
    uint8_t headerRead = 0;
    uint32_t computedHeaderCrc = 0;
};
