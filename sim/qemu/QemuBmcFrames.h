// The byte framing of an emulator's external-BMC link: a message (sequence
// byte, netFn/LUN, command, data, checksum) ends with 0xA0, a control
// command (command byte and its data, no checksum) with 0xA1, and any of
// the three special bytes inside is sent as 0xAA followed by the byte with
// bit 4 set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qemubmc {

constexpr uint8_t MessageEnd = 0xA0;
constexpr uint8_t CommandEnd = 0xA1;
constexpr uint8_t Escape = 0xAA;
constexpr uint8_t EscapedBit = 0x10;
// Longer frames than this are dropped whole.
constexpr size_t MaxFrameBytes = 300;

enum class TFrameKind { message, command };

struct TFrame {
    TFrameKind kind = TFrameKind::message;
    // A message's bytes without its checksum; a command's bytes as sent.
    std::vector<uint8_t> bytes;
};

// The checksum byte that makes the sum of all bytes zero (mod 256).
uint8_t Checksum(const std::vector<uint8_t>& bytes);

// A message frame: the bytes, their checksum, escaped, then MessageEnd.
std::vector<uint8_t> EncodeMessage(const std::vector<uint8_t>& bytes);

// Collects incoming bytes into frames; a message with a wrong checksum,
// shorter than sequence + netFn + command + checksum, or too long is
// dropped.
class TFrameReader {
public:
    // True when byte ended a good frame, now in frame.
    [[nodiscard]] bool Feed(uint8_t byte, TFrame& frame);

private:
    [[nodiscard]] bool Finish(TFrameKind kind, TFrame& frame);

    std::vector<uint8_t> pending;
    bool escaping = false;
    bool overlong = false;
};

} // namespace qemubmc
