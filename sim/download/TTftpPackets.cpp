// Encoding and decoding of tftp packets: big-endian 16-bit fields and
// zero-terminated texts.
#include "TTftpPackets.h"

#include <cctype>

namespace {

void PutWord(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

void PutText(std::vector<uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

uint16_t GetWord(const uint8_t* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Reads a zero-terminated text at offset; false when the zero is missing.
bool GetText(const uint8_t* bytes, size_t length, size_t& offset, std::string& text)
{
    text.clear();
    while (offset < length && bytes[offset] != 0) {
        text += static_cast<char>(bytes[offset]);
        ++offset;
    }
    if (offset >= length) {
        return false;
    }
    ++offset;
    return true;
}

bool DecodeOptions(const uint8_t* bytes, size_t length, TTftpPacket& packet)
{
    size_t offset = 2;
    while (offset < length) {
        std::string name;
        std::string value;
        if (!GetText(bytes, length, offset, name) || !GetText(bytes, length, offset, value)) {
            return false;
        }
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        packet.options.emplace_back(name, value);
    }
    return true;
}

} // namespace

std::vector<uint8_t> EncodeTftpReadRequest(const std::string& fileName, bool askTransferSize)
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, tftpReadRequest);
    PutText(bytes, fileName);
    PutText(bytes, "octet");
    if (askTransferSize) {
        PutText(bytes, "tsize");
        PutText(bytes, "0");
    }
    return bytes;
}

std::vector<uint8_t> EncodeTftpAck(uint16_t block)
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, tftpAck);
    PutWord(bytes, block);
    return bytes;
}

std::vector<uint8_t> EncodeTftpError(uint16_t code, const std::string& text)
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, tftpError);
    PutWord(bytes, code);
    PutText(bytes, text);
    return bytes;
}

bool DecodeTftpPacket(const uint8_t* bytes, size_t length, TTftpPacket& packet)
{
    packet = TTftpPacket();
    if (length < 2) {
        return false;
    }
    packet.opcode = GetWord(bytes);
    if (packet.opcode == tftpOptionAck) {
        return DecodeOptions(bytes, length, packet);
    }
    if (length < TftpHeaderSize) {
        return false;
    }
    packet.number = GetWord(bytes + 2);
    switch (packet.opcode) {
    case tftpData:
        packet.data = bytes + TftpHeaderSize;
        packet.dataLength = length - TftpHeaderSize;
        return packet.dataLength <= TftpBlockSize;
    case tftpAck: return length == TftpHeaderSize;
    case tftpError: {
        size_t offset = TftpHeaderSize;
        // Some servers leave out the closing zero of the message.
        if (!GetText(bytes, length, offset, packet.errorText)) {
            packet.errorText.assign(reinterpret_cast<const char*>(bytes) + TftpHeaderSize, length - TftpHeaderSize);
        }
        return true;
    }
    default: return false;
    }
}

bool FindTftpTransferSize(const TTftpPacket& packet, uint64_t& size)
{
    for (const auto& option : packet.options) {
        if (option.first != "tsize" || option.second.empty() || option.second.size() > 19) {
            continue;
        }
        uint64_t value = 0;
        for (char c : option.second) {
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        size = value;
        return true;
    }
    return false;
}
