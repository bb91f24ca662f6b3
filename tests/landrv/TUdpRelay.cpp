// The relay's loop: poll both sockets, forward, change, repeat, lose or
// hold back on the way.
#include "TUdpRelay.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Offsets in an RMCP+ (IPMI 2.0) datagram: RMCP header, authentication type
// 0x06, payload type, session ID, sequence, payload length, payload.
constexpr size_t AuthTypeOffset = 4;
constexpr size_t PayloadTypeOffset = 5;
// Four bytes, least significant first; all zero outside a session.
constexpr size_t SessionIdOffset = 6;
constexpr size_t PayloadOffset = 16;
constexpr uint8_t Rmcpv20 = 0x06;
constexpr uint8_t PayloadTypeMask = 0x3F;
constexpr uint8_t EncryptedBit = 0x80;
// In an IPMI answer: requester address, netFn, checksum, responder address,
// sequence, command.
constexpr size_t AnswerCommandOffset = 5;
// The sequence number fills the upper six bits of this byte and the LUN the lower two, hence the
// shift by 2 where it is read.
constexpr size_t SequenceOffset = 4;
// Two bytes, low byte first, directly before the payload.
constexpr size_t PayloadLengthOffset = 14;
// In a handshake answer: tag, status, two bytes, the console's session ID.
constexpr size_t ConsoleIdOffset = 4;

sockaddr_in LoopbackAddress(const std::string& text, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, text.c_str(), &address.sin_addr);
    return address;
}

// The steady clock does not jump when the system time is set, so due times of held answers stay
// valid. The value only makes sense against other calls of this function.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Requires at least one payload byte, so after a true result every header offset can be read.
// Offsets within the payload still need a size check of their own.
bool IsV20(const uint8_t* buffer, size_t size)
{
    return size > PayloadOffset && buffer[AuthTypeOffset] == Rmcpv20;
}

} // namespace

// Opens both sockets before starting the worker. Connecting a UDP socket sends nothing; it fixes
// the peer, so plain send() reaches the server and recv() yields only its datagrams. If either
// step fails, both descriptors become -1 and no thread starts. ruleUses takes its size from the
// member rules, which must be declared before it.
TUdpRelay::TUdpRelay(const std::string& listenAddress, const std::string& serverAddress, TRelayMode relayMode,
                     std::vector<TAnswerRule> answerRules, uint16_t port)
    : mode(relayMode), rules(std::move(answerRules)), ruleUses(rules.size(), 0)
{
    const sockaddr_in listen = LoopbackAddress(listenAddress, port);
    const sockaddr_in server = LoopbackAddress(serverAddress, port);
    listenFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    serverFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&listen), sizeof listen) != 0 ||
        ::connect(serverFd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        ::close(listenFd);
        ::close(serverFd);
        listenFd = serverFd = -1;
        return;
    }
    worker = std::thread([this] { Run(); });
}

// The worker is joined before the sockets close, since it polls and sends on them until it sees
// stop. That takes about one poll timeout, at most 50 ms when idle.
TUdpRelay::~TUdpRelay()
{
    stop.store(true);
    if (worker.joinable()) worker.join();
    if (listenFd >= 0) ::close(listenFd);
    if (serverFd >= 0) ::close(serverFd);
}

void TUdpRelay::Run()
{
    uint8_t buffer[2048];
    while (!stop.load()) {
        pollfd watched[2] = {{listenFd, POLLIN, 0}, {serverFd, POLLIN, 0}};
        // The timeout bounds how late stop is noticed and, while answers are held back, how late
        // they leave: 5 ms then, 50 ms otherwise.
        const int ready = ::poll(watched, 2, held.empty() ? 50 : 5);
        // Runs before the check of ready, so held answers also go out when no datagram arrives.
        SendDueAnswers();
        if (ready <= 0) continue;
        if (watched[0].revents & POLLIN) ForwardRequest();
        // Until a first request has come there is no address to send an answer to.
        if ((watched[1].revents & POLLIN) && !client.empty()) {
            const ssize_t got = ::recv(serverFd, buffer, sizeof buffer, 0);
            if (got > 0) HandleAnswer(buffer, static_cast<size_t>(got));
        }
    }
}

void TUdpRelay::ForwardRequest()
{
    uint8_t buffer[2048];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(listenFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got <= 0) return;
    // Keeps the sender's raw address bytes. Each request overwrites them, so answers, held ones
    // included, go to whoever sent last.
    client.assign(reinterpret_cast<uint8_t*>(&from), reinterpret_cast<uint8_t*>(&from) + fromLength);
    const size_t size = static_cast<size_t>(got);
    // Records only IPMI payloads that are not encrypted, as the command could not be read
    // otherwise. The mask leaves out bit 0x40, so a type byte of 0x40 is recorded but 0xC0 is not.
    // Unrecorded requests are still forwarded.
    if (IsV20(buffer, size) && (buffer[PayloadTypeOffset] & (EncryptedBit | PayloadTypeMask)) == 0 &&
        size > PayloadOffset + AnswerCommandOffset) {
        uint32_t sessionId = 0;
        // Builds the number from the highest byte down: bytes 78 56 34 12 give 0x12345678.
        for (int i = 3; i >= 0; --i) sessionId = (sessionId << 8) | buffer[SessionIdOffset + i];
        // The worker appends here while SeenRequests may copy the list on another thread.
        std::lock_guard<std::mutex> lock(seenGuard);
        seen.push_back({sessionId, static_cast<uint8_t>(buffer[PayloadOffset + SequenceOffset] >> 2),
                        buffer[PayloadOffset + AnswerCommandOffset]});
    }
    ::send(serverFd, buffer, size, 0);
    if (mode == TRelayMode::replayRequests) ::send(serverFd, buffer, static_cast<size_t>(got), 0);
    ++requests;
}

// Returns the index of the first rule that fits and has uses left, or -1. A used-up rule is
// skipped, so a later rule with the same match takes over: with times 1 and 2, the first answer
// goes to the one and the next two to the other.
int TUdpRelay::RuleFor(const uint8_t* buffer, size_t size)
{
    if (!IsV20(buffer, size)) return -1;
    const int payloadType = buffer[PayloadTypeOffset] & PayloadTypeMask;
    const bool inSession = std::memcmp(buffer + SessionIdOffset, "\0\0\0\0", 4) != 0;
    const bool readable = (buffer[PayloadTypeOffset] & EncryptedBit) == 0 && size > PayloadOffset + AnswerCommandOffset;
    for (size_t i = 0; i < rules.size(); ++i) {
        const TAnswerRule& rule = rules[i];
        if (ruleUses[i] >= rule.times) continue;
        // A negative payloadType or command switches off that half of the rule. Handshake answers
        // match by payload type under session ID zero, session answers by command, which works
        // only on unencrypted payloads.
        const bool handshake = rule.payloadType >= 0 && !inSession && payloadType == rule.payloadType;
        const bool command = rule.command >= 0 && inSession && payloadType == 0 && readable &&
                             buffer[PayloadOffset + AnswerCommandOffset] == rule.command;
        if (handshake || command) return static_cast<int>(i);
    }
    return -1;
}

void TUdpRelay::HandleAnswer(uint8_t* buffer, size_t size)
{
    // Only packets of a session carry an integrity code: the handshake
    // passes unchanged so that a session opens first.
    const bool inSession = size > 16 && buffer[4] == 0x06 && (buffer[5] & 0x3F) == 0x00;
    // Done before the rules are consulted, so a held or repeated answer carries the change too.
    if (mode == TRelayMode::corruptAnswers && inSession) buffer[size / 2] ^= 0x40;
    const int index = RuleFor(buffer, size);
    if (index < 0) {
        SendToClient(buffer, size);
        return;
    }
    // The use is counted before the action runs, so a dropped answer, or one too short to
    // truncate, uses up the rule as well.
    ++ruleUses[static_cast<size_t>(index)];
    ++taken;
    const TAnswerRule& rule = rules[static_cast<size_t>(index)];
    switch (rule.action) {
    case TAnswerAction::drop: return;
    case TAnswerAction::delay:
        // Copies the bytes, because the buffer belongs to Run and the next datagram overwrites it.
        held.push_back({NowMs() + rule.delayMs, std::vector<uint8_t>(buffer, buffer + size)});
        return;
    case TAnswerAction::staleCopyFirst: {
        std::vector<uint8_t> stale(buffer, buffer + size);
        // Alters the first byte of the console's session ID, so the copy sent ahead names a
        // different session. An answer too short to hold that ID goes out twice unchanged.
        if (stale.size() >= PayloadOffset + ConsoleIdOffset + 4) stale[PayloadOffset + ConsoleIdOffset] ^= 0x5A;
        SendToClient(stale.data(), stale.size());
        SendToClient(buffer, size);
        return;
    }
    case TAnswerAction::truncate: {
        // An answer with fewer payload bytes than keepBytes leaves the switch and is sent whole
        // below.
        if (size < PayloadOffset + rule.keepBytes) break;
        // The length field is rewritten to agree with the cut, so the header itself stays
        // consistent: keepBytes 300 is 0x012C, stored as 2C 01.
        buffer[PayloadLengthOffset] = static_cast<uint8_t>(rule.keepBytes & 0xFF);
        buffer[PayloadLengthOffset + 1] = static_cast<uint8_t>(rule.keepBytes >> 8);
        SendToClient(buffer, PayloadOffset + rule.keepBytes);
        return;
    }
    }
    SendToClient(buffer, size);
}

std::vector<TSeenRequest> TUdpRelay::SeenRequests()
{
    std::lock_guard<std::mutex> lock(seenGuard);
    return seen;
}

// Sends from the listening socket, so the client sees the answer come from the address it wrote
// to. The count rises whatever sendto returns.
void TUdpRelay::SendToClient(const uint8_t* buffer, size_t size)
{
    ::sendto(listenFd, buffer, size, 0, reinterpret_cast<const sockaddr*>(client.data()),
             static_cast<socklen_t>(client.size()));
    ++answers;
}

void TUdpRelay::SendDueAnswers()
{
    const uint64_t now = NowMs();
    // The index advances only past answers that stay, because erase moves the next one into the
    // freed place. Answers due in the same pass leave in the order they were held, not by due
    // time.
    for (size_t i = 0; i < held.size();) {
        if (held[i].dueMs > now) {
            ++i;
            continue;
        }
        SendToClient(held[i].datagram.data(), held[i].datagram.size());
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
