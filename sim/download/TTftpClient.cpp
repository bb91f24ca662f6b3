// The tftp client of the image download. The socket stays unconnected: the
// request goes to the server's well-known port, the answers come from the
// port the server picked for this transfer, and strangers get an ERROR 5.
#include "TTftpClient.h"

#include <cerrno>
#include <sys/socket.h>

#include "TNetSocket.h"
#include "TTftpPackets.h"

namespace {

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

void SendPacket(int fd, const std::vector<uint8_t>& packet, const sockaddr_in& to)
{
    // A lost datagram is recovered by the retransmission, so a failed send
    // needs no handling of its own.
    (void)sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

TTransferOutcome ErrorOutcome(const TTftpPacket& packet)
{
    const std::string text =
        "tftp server error " + std::to_string(packet.number) + ": " + PrintableText(packet.errorText);
    if (packet.number == tftpErrorFileNotFound) {
        return MakeOutcome(TTransferStatus::notFound, text);
    }
    return MakeOutcome(TTransferStatus::failed, text);
}

// One read request from the first send to the last ACK.
class TTftpTransfer {
public:
    TTftpTransfer(int fd, const sockaddr_in& server, const TDownloadTimeouts& timeouts, TTransferSink& sink,
                  bool askSize)
        : fd(fd), server(server), timeouts(timeouts), sink(sink), askSize(askSize)
    {
    }

    TTransferOutcome Run(const std::string& fileName, bool& optionRefused);

private:
    void SendAndRemember(std::vector<uint8_t> packet, const sockaddr_in& to);
    bool Resend(); // false once the resends are used up
    // False when the packet ends the transfer, with outcome set.
    bool Handle(const TTftpPacket& packet, const sockaddr_in& from, TTransferOutcome& outcome, bool& optionRefused);
    bool HandleOptionAck(const TTftpPacket& packet, const sockaddr_in& from, TTransferOutcome& outcome);
    bool HandleData(const TTftpPacket& packet, const sockaddr_in& from, TTransferOutcome& outcome);
    TTransferOutcome SilenceOutcome() const;

    int fd;
    sockaddr_in server;
    const TDownloadTimeouts& timeouts;
    TTransferSink& sink;
    bool askSize;
    sockaddr_in peer{}; // the server's transfer endpoint once known
    bool peerKnown = false;
    uint16_t expectedBlock = 1;
    std::vector<uint8_t> lastSent;
    sockaddr_in lastTarget{};
    uint32_t resends = 0;
};

void TTftpTransfer::SendAndRemember(std::vector<uint8_t> packet, const sockaddr_in& to)
{
    SendPacket(fd, packet, to);
    lastSent = std::move(packet);
    lastTarget = to;
    resends = 0;
}

bool TTftpTransfer::Resend()
{
    if (++resends > timeouts.tftpRetransmitLimit) {
        return false;
    }
    SendPacket(fd, lastSent, lastTarget);
    return true;
}

TTransferOutcome TTftpTransfer::SilenceOutcome() const
{
    if (!peerKnown) {
        return MakeOutcome(TTransferStatus::unreachable, "no answer from tftp server " + FormatAddress(server));
    }
    return MakeOutcome(TTransferStatus::interrupted, "tftp server " + FormatAddress(server) + " stopped answering");
}

TTransferOutcome TTftpTransfer::Run(const std::string& fileName, bool& optionRefused)
{
    SendAndRemember(EncodeTftpReadRequest(fileName, askSize), server);
    for (;;) {
        const TWaitResult wait = WaitForSocket(fd, false, timeouts.tftpRetransmitMs, sink.Progress());
        if (wait == TWaitResult::cancelled) {
            return MakeOutcome(TTransferStatus::cancelled, "cancelled");
        }
        if (wait == TWaitResult::timedOut) {
            if (!Resend()) {
                return SilenceOutcome();
            }
            continue;
        }
        uint8_t buffer[TftpMaxPacketSize + 64];
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        const ssize_t length = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return MakeOutcome(TTransferStatus::unreachable, "tftp receive failed: " + SystemErrorText(errno));
        }
        if (peerKnown && !SameEndpoint(from, peer)) {
            SendPacket(fd, EncodeTftpError(tftpErrorUnknownTransfer, "Unknown transfer ID"), from);
            continue;
        }
        if (!peerKnown && from.sin_addr.s_addr != server.sin_addr.s_addr) {
            continue; // not from the server we asked
        }
        TTftpPacket packet;
        if (!DecodeTftpPacket(buffer, static_cast<size_t>(length), packet)) {
            return MakeOutcome(TTransferStatus::failed, "malformed tftp packet from " + FormatAddress(from));
        }
        TTransferOutcome outcome;
        if (!Handle(packet, from, outcome, optionRefused)) {
            return outcome;
        }
    }
}

bool TTftpTransfer::Handle(const TTftpPacket& packet, const sockaddr_in& from, TTransferOutcome& outcome,
                           bool& optionRefused)
{
    switch (packet.opcode) {
    case tftpError:
        optionRefused = askSize && !peerKnown && packet.number == tftpErrorOptionRefused;
        outcome = ErrorOutcome(packet);
        return false;
    case tftpOptionAck:
        if (askSize) {
            return HandleOptionAck(packet, from, outcome);
        }
        break;
    case tftpData: return HandleData(packet, from, outcome);
    default: break;
    }
    outcome = MakeOutcome(TTransferStatus::failed, "unexpected tftp packet " + std::to_string(packet.opcode));
    return false;
}

bool TTftpTransfer::HandleOptionAck(const TTftpPacket& packet, const sockaddr_in& from, TTransferOutcome& outcome)
{
    if (peerKnown) {
        if (expectedBlock == 1) {
            SendPacket(fd, lastSent, lastTarget); // our ACK 0 was lost
        }
        return true;
    }
    peer = from;
    peerKnown = true;
    uint64_t size = 0;
    if (FindTftpTransferSize(packet, size) && sink.SetTotal(size) == TTransferStatus::tooLarge) {
        SendPacket(fd, EncodeTftpError(tftpErrorUndefined, "File too large"), from);
        outcome = MakeOutcome(TTransferStatus::tooLarge, "image of " + std::to_string(size) + " bytes is too large");
        return false;
    }
    SendAndRemember(EncodeTftpAck(0), from);
    return true;
}

bool TTftpTransfer::HandleData(const TTftpPacket& packet, const sockaddr_in& from, TTransferOutcome& outcome)
{
    if (!peerKnown) {
        peer = from;
        peerKnown = true;
    }
    if (packet.number != expectedBlock) {
        // A repeated block means our ACK was lost: send it again.
        const bool lastWasAck = lastSent.size() > 1 && lastSent[1] == tftpAck;
        if (lastWasAck && packet.number == static_cast<uint16_t>(expectedBlock - 1)) {
            SendPacket(fd, lastSent, lastTarget);
        }
        return true;
    }
    const TTransferStatus appended = sink.Append(packet.data, packet.dataLength);
    if (appended != TTransferStatus::done) {
        SendPacket(fd, EncodeTftpError(tftpErrorUndefined, "Transfer aborted"), from);
        outcome = MakeOutcome(appended, appended == TTransferStatus::cancelled ? "cancelled" : "image too large");
        return false;
    }
    SendAndRemember(EncodeTftpAck(packet.number), from);
    ++expectedBlock; // wraps from 65535 to 0, as the servers count
    if (packet.dataLength < TftpBlockSize) {
        outcome = MakeOutcome(TTransferStatus::done, "");
        return false;
    }
    return true;
}

} // namespace

TTransferOutcome TTftpClient::Transfer(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink)
{
    bool optionRefused = false;
    TTransferOutcome outcome = RunSession(target, server, sink, true, optionRefused);
    if (optionRefused) {
        // A server that does not negotiate options may still serve the file.
        outcome = RunSession(target, server, sink, false, optionRefused);
    }
    return outcome;
}

TTransferOutcome TTftpClient::RunSession(const TDownloadTarget& target, const sockaddr_in& server, TTransferSink& sink,
                                         bool askSize, bool& optionRefused)
{
    optionRefused = false;
    std::string error;
    TSocket socket;
    if (OpenUdp(socket, error) != TWaitResult::ready) {
        return MakeOutcome(TTransferStatus::failed, error);
    }
    sink.StartAt(0); // tftp cannot start in the middle of a file
    TTftpTransfer transfer(socket.Fd(), server, timeouts, sink, askSize);
    return transfer.Run(target.filePath, optionRefused);
}
