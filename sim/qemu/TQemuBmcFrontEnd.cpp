// The emulator's external-BMC link served from one thread: one connection
// at a time (a reconnecting emulator replaces the old one), messages
// answered in order.
#include "TQemuBmcFrontEnd.h"
#include "LanChannelAnswers.h"
#include "QemuBmcFrames.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackListener.h"

namespace {

// Serves a loopback TCP port, turning framed messages into requests to the BMC model and sending
// the answers back. Start binds the socket and launches the worker; Serve accepts a connection,
// and ServeClient feeds its bytes to a frame reader and hands complete messages to Answer, which
// replies before the next byte is looked at. The model belongs to the caller and is used only
// under the caller's mutex. Stop has to join the worker before it closes the sockets the worker
// polls. Both loops poll with this timeout, so an idle worker notices a stop within about 100 ms.
constexpr int PollIntervalMs = 100;
// sequence, netFn/LUN, command
constexpr size_t MessageHeaderBytes = 3;

// The upper six bits hold the netFn and the lower two the LUN; the shift makes the test hold for
// any LUN.
bool IsDeviceIdRequest(uint8_t netFnLun, uint8_t command)
{
    return (netFnLun >> 2) == lananswers::NetFnApp && command == lananswers::GetDeviceId;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process. send may also take only part of the bytes, hence the loop.
        const ssize_t written = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        sent += static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool ApplyQemuBmcOption(const std::string& key, const std::string& value, TQemuBmcOptions& options, bool& ok,
                        std::string& error)
{
    sockaddr_in unused{};
    // The address is stored only after it has parsed; the parsed form is dropped, as Start parses
    // the text again.
    if (key == "qemu-bmc") ok = simwire::ParseLoopbackAddress(value, unused) && !(options.address = value).empty();
    else if (key == "qemu-bmc-port-file") ok = !(options.portFile = value).empty();
    else return false;
    if (!ok) error = "bad value for --" + key + ": " + value;
    return true;
}

const char* QemuBmcOptionsHelp()
{
    return "Emulator side (a KCS device's external BMC), off unless --qemu-bmc is given:\n"
           "  --qemu-bmc 127.X.Y.Z:PORT   listen for the emulator's external-BMC chardev (port 0: a free one)\n"
           "  --qemu-bmc-port-file FILE   the TCP port bound, written before the pid file\n";
}

TQemuBmcFrontEnd::~TQemuBmcFrontEnd()
{
    Stop();
}

bool TQemuBmcFrontEnd::Start(const TQemuBmcOptions& options, TBmcModel& bmc, std::mutex& guard, std::string& error)
{
    // No address counts as success: no thread is started and Running stays false.
    if (options.address.empty()) return true;
    sockaddr_in local{};
    if (!simwire::ParseLoopbackAddress(options.address, local)) {
        error = "not a loopback address:port: " + options.address;
        return false;
    }
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    socklen_t length = sizeof local;
    // getsockname overwrites local with the address really bound, which is how a requested port 0
    // becomes the port number that Port reports.
    if (listenFd < 0 || ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(listenFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(listenFd, 2) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // The reason is read from errno before close can change it.
        error = "cannot listen on " + options.address + ": " + std::strerror(errno);
        if (listenFd >= 0) ::close(listenFd);
        listenFd = -1;
        return false;
    }
    port = ntohs(local.sin_port);
    // Everything the worker reads is set before the thread exists. Only pointers are kept, so the
    // model and its mutex must outlive the worker.
    model = &bmc;
    modelGuard = &guard;
    stopRequested.store(false);
    worker = std::thread([this] { Serve(); });
    return true;
}

void TQemuBmcFrontEnd::Stop()
{
    // Flag, join, then close: closing first would take the descriptors away while the worker still
    // uses them. A repeated call, as from the destructor after an explicit Stop, finds nothing
    // left to do.
    stopRequested.store(true);
    if (worker.joinable()) worker.join();
    CloseClient();
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
}

void TQemuBmcFrontEnd::Serve()
{
    while (!stopRequested.load()) {
        pollfd listener{listenFd, POLLIN, 0};
        if (::poll(&listener, 1, PollIntervalMs) > 0 && (listener.revents & POLLIN) != 0) {
            const int accepted = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) continue;
            // ServeClient leaves the old socket open when it returns for a newer connection, so it
            // is closed here, once the new one is accepted.
            CloseClient();
            clientFd = accepted;
            ServeClient();
        }
    }
}

// Until the emulator goes away, a newer connection waits, or stop.
void TQemuBmcFrontEnd::ServeClient()
{
    // A new reader per connection keeps half a frame of the old one from running into the new
    // one's bytes.
    qemubmc::TFrameReader reader;
    uint8_t buffer[512];
    while (!stopRequested.load() && clientFd >= 0) {
        pollfd watched[2] = {{clientFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        if (::poll(watched, 2, PollIntervalMs) <= 0) continue;
        if ((watched[1].revents & POLLIN) != 0) return; // the emulator reconnected
        // A hangup or error also goes on to recv, whose zero or negative result ends the loop.
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t received = ::recv(clientFd, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR) continue;
        if (received <= 0) break;
        for (ssize_t i = 0; i < received; ++i) {
            qemubmc::TFrame frame;
            // Control commands (version, capabilities) need no answer.
            if (reader.Feed(buffer[i], frame) && frame.kind == qemubmc::TFrameKind::message) Answer(frame.bytes);
        }
    }
    CloseClient();
}

void TQemuBmcFrontEnd::Answer(const std::vector<uint8_t>& message)
{
    // The upper bound keeps the data length within the uint8_t that HandleRequest is given.
    if (message.size() < MessageHeaderBytes || message.size() - MessageHeaderBytes > 0xFF) return;
    const uint8_t sequence = message[0];
    const uint8_t netFnLun = message[1];
    const uint8_t command = message[2];
    const std::vector<uint8_t> request(message.begin() + MessageHeaderBytes, message.end());
    uint8_t completionCode = 0;
    uint8_t data[256];
    uint16_t length = sizeof data;
    std::vector<uint8_t> answerData;
    {
        // The lock ends with this block, before the answer is written, so a slow emulator does not
        // hold up other users of the model.
        std::lock_guard<std::mutex> lock(*modelGuard);
        if (IsDeviceIdRequest(netFnLun, command)) {
            // The kernel's driver registers a BMC only after its Device ID;
            // a resetting BMC answers that no more than anything else.
            if (!model->Reachable()) return;
            if (!lananswers::AnswerChannelCommand(lananswers::NetFnApp, command, request, false, completionCode,
                                                  answerData))
                return;
        } else {
            if (model->HandleRequest(netFnLun, command, request.data(), static_cast<uint8_t>(request.size()),
                                     completionCode, data, length) != 0)
                return;
            answerData.assign(data, data + length);
        }
    }
    // The answer's netFn is the request's plus one, in the same LUN.
    std::vector<uint8_t> answer;
    answer.reserve(4 + answerData.size());
    answer.push_back(sequence);
    // Bit 2 is the lowest netFn bit, and request netFns are even, so setting it adds one: 0x18
    // (netFn 6, LUN 0) becomes 0x1C (netFn 7, LUN 0).
    answer.push_back(static_cast<uint8_t>(netFnLun | 0x04));
    answer.push_back(command);
    answer.push_back(completionCode);
    answer.insert(answer.end(), answerData.begin(), answerData.end());
    // Closing sets clientFd to -1, which ends ServeClient's loop.
    if (!WriteAll(clientFd, qemubmc::EncodeMessage(answer))) CloseClient();
}

void TQemuBmcFrontEnd::CloseClient()
{
    if (clientFd >= 0) ::close(clientFd);
    clientFd = -1;
}
