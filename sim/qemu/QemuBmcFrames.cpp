// Escaping, checksums and frame boundaries of the external-BMC link.
#include "QemuBmcFrames.h"

namespace qemubmc {

namespace {

// Converts between message bytes and the escaped bytes on the wire. EncodeMessage adds the
// checksum, escapes and ends the frame; TFrameReader undoes this byte by byte, keeping its state
// between calls until an end byte makes Finish deliver or drop the frame.
bool IsSpecial(uint8_t byte)
{
    return byte == MessageEnd || byte == CommandEnd || byte == Escape;
}

// sequence, netFn/LUN, command, checksum
constexpr size_t ShortestMessage = 4;

} // namespace

uint8_t Checksum(const std::vector<uint8_t>& bytes)
{
    uint8_t sum = 0;
    for (const uint8_t byte : bytes) sum = static_cast<uint8_t>(sum + byte);
    // The negated sum brings the total to zero: 20 18 01 adds up to 39, so the checksum is C7.
    return static_cast<uint8_t>(-sum);
}

std::vector<uint8_t> EncodeMessage(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> plain = bytes;
    plain.push_back(Checksum(bytes));
    std::vector<uint8_t> wire;
    // Runs over the checksum too, as it may equal a special byte.
    for (const uint8_t byte : plain) {
        if (IsSpecial(byte)) {
            wire.push_back(Escape);
            wire.push_back(static_cast<uint8_t>(byte | EscapedBit));
        } else {
            wire.push_back(byte);
        }
    }
    wire.push_back(MessageEnd);
    return wire;
}

bool TFrameReader::Feed(uint8_t byte, TFrame& frame)
{
    if (byte == MessageEnd) return Finish(TFrameKind::message, frame);
    if (byte == CommandEnd) return Finish(TFrameKind::command, frame);
    if (byte == Escape) {
        escaping = true;
        return false;
    }
    if (escaping) byte = static_cast<uint8_t>(byte & ~EscapedBit);
    escaping = false;
    if (pending.size() >= MaxFrameBytes) overlong = true;
    else pending.push_back(byte);
    return false;
}

bool TFrameReader::Finish(TFrameKind kind, TFrame& frame)
{
    std::vector<uint8_t> bytes;
    // Empties pending whatever the verdict, so a bad frame can't leak into the next.
    bytes.swap(pending);
    const bool dropped = overlong || escaping;
    overlong = false;
    escaping = false;
    if (dropped || bytes.empty()) return false;
    if (kind == TFrameKind::message) {
        // Summing the received checksum as well gives 0 for an intact message.
        if (bytes.size() < ShortestMessage || Checksum(bytes) != 0) return false;
        bytes.pop_back();
    }
    frame.kind = kind;
    frame.bytes = std::move(bytes);
    return true;
}

} // namespace qemubmc
