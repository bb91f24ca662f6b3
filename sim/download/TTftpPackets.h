// The tftp wire format (read request with the optional size option, DATA,
// ACK, ERROR, OACK), encoded and decoded here and nowhere else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum TTftpOpcode : uint16_t {
    tftpReadRequest = 1,
    tftpWriteRequest = 2,
    tftpData = 3,
    tftpAck = 4,
    tftpError = 5,
    tftpOptionAck = 6
};

enum TTftpErrorCode : uint16_t {
    tftpErrorUndefined = 0,
    tftpErrorFileNotFound = 1,
    tftpErrorAccessViolation = 2,
    tftpErrorUnknownTransfer = 5,
    tftpErrorOptionRefused = 8
};

const size_t TftpHeaderSize = 4; // opcode and block number or error code
const size_t TftpBlockSize = 512;
const size_t TftpMaxPacketSize = TftpHeaderSize + TftpBlockSize;
static_assert(TftpMaxPacketSize == 516, "a full tftp DATA packet is 516 bytes");

struct TTftpPacket {
    uint16_t opcode = 0;
    uint16_t number = 0;           // block number (DATA, ACK) or error code (ERROR)
    const uint8_t* data = nullptr; // DATA payload, points into the received buffer
    size_t dataLength = 0;
    std::string errorText;                                    // ERROR
    std::vector<std::pair<std::string, std::string>> options; // OACK, names in lower case
};

std::vector<uint8_t> EncodeTftpReadRequest(const std::string& fileName, bool askTransferSize);
std::vector<uint8_t> EncodeTftpAck(uint16_t block);
std::vector<uint8_t> EncodeTftpError(uint16_t code, const std::string& text);

// False for a packet too short or malformed for its opcode.
[[nodiscard]] bool DecodeTftpPacket(const uint8_t* bytes, size_t length, TTftpPacket& packet);

// The value of the tsize option of an OACK; false when absent or not a number.
[[nodiscard]] bool FindTftpTransferSize(const TTftpPacket& packet, uint64_t& size);
