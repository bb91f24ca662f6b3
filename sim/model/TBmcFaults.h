// Faults that a simulated BMC can be told to show: wrong answers to given
// commands, lost answers, a busy or slow BMC, a BMC that never comes back.
// Tests set them through this class; bmcsim fills it from its options.
#pragma once
#include "TDiskFaults.h"
#include <cstdint>
#include <string>
#include <vector>

constexpr int AnyCommand = -1;

// Answer a command with a completion code, drop it unserved, or serve it and
// lose its answer on the way back (in both cases the caller sees a transport
// failure). Requests that match are counted; the first `after` of them are
// served normally, the next `count` get the fault (count 0: every one from
// then on).
struct TRequestFault {
    bool drop = false;
    uint8_t netFn = 0x08;
    int command = AnyCommand;
    uint8_t completionCode = 0xFF;
    uint32_t count = 1;
    uint32_t after = 0;
    uint32_t matched = 0; // bookkeeping
    bool loseAnswer = false;
};

// Refuse the image piece with this number (the last piece is 0xFFFFFFFF).
struct TPieceFault {
    uint32_t piece = 0;
    uint8_t completionCode = 0xCC;
    uint32_t count = 1; // 0: every time
    uint32_t used = 0;
};

class TBmcFaults {
public:
    std::vector<TRequestFault> requestFaults;
    std::vector<TPieceFault> pieceFaults;

    bool noBootVersions = false;       // Get Firmware Version selector 1 refused
    bool boardTypeUnsupported = false; // board type query answered 0xCC
    bool otherUpdateRunning = false;   // another update holds the BMC: 0x81 at the first open
    bool refuseNewPhaseOne = false;    // the 4-byte Phase 1 is refused, the legacy one works
    uint8_t newPhaseOneCode = 0xC7;
    uint32_t memoryNotReadySeconds = 0; // image pieces answered 0xC0 so long after the open
    bool neverReady = false;            // the open update never gets ready
    int stuckPercent = -1;              // flashing stops at this percentage (-1: no)
    int stallPercent = -1;              // flashing pauses at this percentage (-1: no) ...
    uint32_t stallMs = 0;               // ... for so long, then goes on
    bool neverBackAfterReset = false;
    bool backWithOldVersion = false; // the reset does not bring the flashed version up
    bool downloadServerUnreachable = false;
    TDiskFaults disk; // the --sysroot virtual disk

    void AddAnswer(uint8_t netFn, int command, uint8_t completionCode, uint32_t count, uint32_t after = 0);
    void AddDrop(uint8_t netFn, int command, uint32_t count, uint32_t after = 0);
    void AddLostAnswer(uint8_t netFn, int command, uint32_t count, uint32_t after = 0);
    void AddPieceRefusal(uint32_t piece, uint8_t completionCode, uint32_t count);

    // The request fault that applies to this request, counting it; nullptr
    // when the request is to be served normally.
    const TRequestFault* MatchRequest(uint8_t netFn, uint8_t command);
    // The completion code that refuses this piece, or 0 to accept it.
    uint8_t MatchPiece(uint32_t piece);
};
