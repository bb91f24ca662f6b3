// What a simulated BMC is and how fast it works: its versions, board type and
// the times it takes to get memory, flash and reset.
#pragma once
#include <array>
#include <cstdint>
#include <string>

struct TFirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint16_t revision = 0;
};

struct TBmcSettings {
    TFirmwareVersion firmware{1, 0, 0};
    bool hasBootVersions = true;
    std::array<uint8_t, 4> bootMajor{1, 0, 0, 0};
    std::array<uint8_t, 4> bootMinor{1, 0, 0, 0};
    bool boardTypeSupported = true;
    std::array<uint8_t, 4> boardType{'V', 'L', 'M', '1'};
    uint32_t enterpriseNumber = 32473; // expected first in network function 0x2E requests

    uint32_t readyTimeMs = 1000;          // from opening an update until its memory is ready
    uint32_t flashTimeMs = 10000;         // from 0 to 100 percent
    uint32_t resetTimeMs = 5000;          // unreachable after a graceful reset
    uint16_t updateTimeoutSeconds = 3600; // the update time-out value until set

    // Folder that stands for the virtual USB disk: a usb-mode update flashes
    // <scratchpadFolder>/<scratchpadFileName>. Empty: no virtual disk.
    std::string scratchpadFolder;
    std::string scratchpadFileName = "zarn_fw.bin";
    // Root folder under which the virtual disk is presented as a host sees
    // it (sysfs, udev, mount table); it then stands in for scratchpadFolder.
    std::string sysroot;

    // Remote images are fetched inline, inside the Retrieve Firmware Image
    // request, instead of on a worker thread; in-process tests use this.
    bool synchronousFetch = false;
};
