// Fuzz target: what the simulated BMC's download clients read from servers
// (tftp packets and their size option, ftp passive-mode replies, http status
// and header lines) and the image URI they are given. Parsed values must
// stay within what was received, and nothing that would end up inside a
// protocol command may hold a control character.
#include <string>

#include "FuzzSupport.h"
#include "SimFuzzTargets.h"
#include "TDownloadUri.h"
#include "TFtpClient.h"
#include "THttpClient.h"
#include "TTftpPackets.h"

namespace {

void CheckTftp(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    TTftpPacket packet;
    if (!DecodeTftpPacket(data, bytes.size(), packet)) return;
    if (packet.opcode == tftpData) {
        FuzzRequire(packet.data >= data && packet.data + packet.dataLength <= data + bytes.size(),
                    "DATA points inside the packet");
        FuzzRequire(packet.dataLength <= TftpBlockSize, "DATA holds at most one block");
    }
    uint64_t transferSize = 0;
    (void)FindTftpTransferSize(packet, transferSize);
}

void CheckHttp(const std::string& text)
{
    THttpResponseHead head;
    size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first) (void)ParseHttpStatusLine(line, head);
        else ParseHttpHeaderLine(line, head);
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

bool HasControlCharacter(const std::string& text)
{
    for (const char character : text) {
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) return true;
    }
    return false;
}

void CheckUri(const std::string& text)
{
    TDownloadTarget target;
    std::string reason;
    if (!ParseDownloadUri(text, target, reason)) return;
    FuzzRequire(!target.host.empty(), "an accepted URI names a host");
    FuzzRequire(!HasControlCharacter(target.user) && !HasControlCharacter(target.password) &&
                    !HasControlCharacter(target.filePath) && !HasControlCharacter(target.rawPath),
                "no control character reaches a protocol command");
}

} // namespace

int FuzzDownloadReplies(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    const uint8_t which = input.Byte();
    const uint16_t code = input.Word();
    const std::string rest = input.Rest();
    switch (which % 4) {
    case 0: CheckTftp(rest); break;
    case 1: {
        uint16_t port = 0;
        (void)ParsePassivePort(code % 1000, rest, port);
        break;
    }
    case 2: CheckHttp(rest); break;
    default: CheckUri(rest); break;
    }
    return 0;
}
