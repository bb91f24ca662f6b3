// The wire layouts of the firmware-update commands: network functions,
// command numbers and the bytes of each request and response, in one place.
// Multi-byte numbers are byte arrays filled through common/ByteOrder.h.
#pragma once
#include <cstddef>
#include <cstdint>

const uint8_t NetFnFirmware = 0x20; // network function 0x08, LUN 0
const uint8_t NetFnOemGroup = 0xB8; // network function 0x2E, LUN 0

const uint8_t CommandPhaseOne = 0x10;
const uint8_t CommandPhaseTwo = 0x11;
const uint8_t CommandGetUpdateStatus = 0x12;
const uint8_t CommandGetFirmwareVersion = 0x13;
const uint8_t CommandCancelUpdate = 0x15;
const uint8_t CommandSetImageStatus = 0x16;
const uint8_t CommandInitRemoteUpdate = 0x17;
const uint8_t CommandSetRemoteConfig = 0x18;
const uint8_t CommandRetrieveImage = 0x19;
const uint8_t CommandUpdateFirmware = 0x20;
const uint8_t CommandPhaseThree = 0x21;
const uint8_t CommandGetUpdateTimeout = 0x22;
const uint8_t CommandSetUpdateTimeout = 0x23;
const uint8_t CommandGracefulReset = 0xCC;

// The piece number of the last piece of a transfer.
const uint32_t LastPieceNumber = 0xFFFFFFFF;
// Piece numbers are 32-bit on the wire: a file with more pieces than they
// can count cannot be sent whole, and must never be sent cut.
inline bool PieceNumbersSuffice(uint64_t fileLength, uint32_t pieceLength)
{
    return pieceLength > 0 && (fileLength + pieceLength - 1) / pieceLength < LastPieceNumber;
}

#pragma pack(push, 1)

// Phase 1, current form: the space to reserve in KiB (big-endian).
struct TPhaseOneRequest {
    uint8_t sizeKB[4];
};
// Phase 1, legacy form: the space to reserve in MiB.
struct TLegacyPhaseOneRequest {
    uint8_t sizeMB;
};

// Phase 2 with data: one piece of the image after this header.
struct TImagePieceHeader {
    uint8_t pieceNumber[4]; // big-endian; LastPieceNumber for the last piece
    uint8_t dataLength;
};

struct TGetUpdateStatusRequest {
    uint8_t statusKind;
};
struct TGetUpdateStatusResponse {
    uint8_t progress; // percent
};

// Get Firmware Version; selector 2 asks for the board type.
struct TGetFirmwareVersionRequest {
    uint8_t selector;
};
struct TBoardTypeResponse {
    uint8_t boardType[4]; // little-endian
};

struct TSetImageStatusRequest {
    uint8_t firstByte;
    uint8_t secondByte;
};

// Graceful reset on the OEM group: the enterprise number (least significant
// byte first), two fixed bytes and the reset option.
struct TGracefulResetRequest {
    uint8_t enterpriseNumber[3];
    uint8_t resetGroup;
    uint8_t resetKind;
    uint8_t option;
};
const uint8_t GracefulResetGroup = 0x06;
const uint8_t GracefulResetKind = 0x43;

// Init Remote Firmware Update: the short form carries the size in MiB, the
// long form in KiB (big-endian).
struct TInitRemoteUpdateHeader {
    uint8_t commandVersion;
    uint8_t imageSource; // 0 remote, 1 local
    uint8_t sizeForm;    // 0 short, 1 long
};
struct TInitRemoteUpdateShortRequest {
    TInitRemoteUpdateHeader header;
    uint8_t sizeMB;
};
struct TInitRemoteUpdateLongRequest {
    TInitRemoteUpdateHeader header;
    uint8_t sizeKB[4];
};
struct TInitRemoteUpdateResponse {
    uint8_t taskId;
};

// Retrieve Firmware Image and Update Firmware name the task only.
struct TTaskRequest {
    uint8_t commandVersion;
    uint8_t taskId;
};
// Retrieve Firmware Image with data: one piece of the image after this header.
struct TRetrieveDataHeader {
    TTaskRequest task;
    uint8_t pieceNumber[4]; // big-endian; LastPieceNumber for the last piece
    uint8_t dataLength;
};

// Set Remote Firmware Update Config: one parameter after this header.
struct TRemoteParameterHeader {
    TTaskRequest task;
    uint8_t selector;
    uint8_t reserved;
};
// The URI parameter: one piece of the URI after this header.
struct TUriPieceHeader {
    TRemoteParameterHeader parameter;
    uint8_t lastPiece; // 1 for the last piece
    uint8_t offset[2]; // big-endian
    uint8_t length[2]; // big-endian
};
// A server connection parameter: one byte.
struct TServerParameterRequest {
    TRemoteParameterHeader parameter;
    uint8_t value;
};

struct TGetUpdateTimeoutRequest {
    uint8_t reserved;
    uint8_t selector; // 0 the setting, 1 the timer
};
struct TGetUpdateTimeoutResponse {
    uint8_t timerStatus;
    uint8_t seconds[2]; // big-endian
};
struct TSetUpdateTimeoutRequest {
    uint8_t reserved;
    uint8_t seconds[2]; // big-endian
};

#pragma pack(pop)

static_assert(sizeof(TPhaseOneRequest) == 4, "Phase 1 request");
static_assert(sizeof(TLegacyPhaseOneRequest) == 1, "legacy Phase 1 request");
static_assert(sizeof(TImagePieceHeader) == 5 && offsetof(TImagePieceHeader, dataLength) == 4, "Phase 2 piece");
static_assert(sizeof(TGetUpdateStatusRequest) == 1 && sizeof(TGetUpdateStatusResponse) == 1, "update status");
static_assert(sizeof(TGetFirmwareVersionRequest) == 1 && sizeof(TBoardTypeResponse) == 4, "version request");
static_assert(sizeof(TSetImageStatusRequest) == 2, "image status request");
static_assert(sizeof(TGracefulResetRequest) == 6 && offsetof(TGracefulResetRequest, resetGroup) == 3 &&
                  offsetof(TGracefulResetRequest, option) == 5,
              "graceful reset request");
static_assert(sizeof(TInitRemoteUpdateShortRequest) == 4 && offsetof(TInitRemoteUpdateShortRequest, sizeMB) == 3,
              "short Init request");
static_assert(sizeof(TInitRemoteUpdateLongRequest) == 7 && offsetof(TInitRemoteUpdateLongRequest, sizeKB) == 3,
              "long Init request");
static_assert(sizeof(TInitRemoteUpdateResponse) == 1, "Init response");
static_assert(sizeof(TTaskRequest) == 2, "task request");
static_assert(sizeof(TRetrieveDataHeader) == 7 && offsetof(TRetrieveDataHeader, pieceNumber) == 2 &&
                  offsetof(TRetrieveDataHeader, dataLength) == 6,
              "Retrieve piece header");
static_assert(sizeof(TRemoteParameterHeader) == 4 && offsetof(TRemoteParameterHeader, selector) == 2,
              "parameter header");
static_assert(sizeof(TUriPieceHeader) == 9 && offsetof(TUriPieceHeader, lastPiece) == 4 &&
                  offsetof(TUriPieceHeader, offset) == 5 && offsetof(TUriPieceHeader, length) == 7,
              "URI piece header");
static_assert(sizeof(TServerParameterRequest) == 5 && offsetof(TServerParameterRequest, value) == 4,
              "server parameter");
static_assert(sizeof(TGetUpdateTimeoutRequest) == 2, "time-out request");
static_assert(sizeof(TGetUpdateTimeoutResponse) == 3 && offsetof(TGetUpdateTimeoutResponse, seconds) == 1,
              "time-out response");
static_assert(sizeof(TSetUpdateTimeoutRequest) == 3 && offsetof(TSetUpdateTimeoutRequest, seconds) == 1,
              "set time-out request");
