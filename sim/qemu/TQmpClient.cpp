// The monitor speaks one JSON object per line: a greeting, then an answer
// ("return" or "error") per command, with asynchronous events ("event") in
// between at any time.
#include "TQmpClient.h"
#include "QmpJson.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Longer lines than this are no monitor's: the conversation is given up.
constexpr size_t LineLimit = 64 * 1024;

// The steady clock keeps deadlines right when the system time is changed.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TQmpClient::~TQmpClient()
{
    Close();
}

void TQmpClient::Close()
{
    // Buffered bytes and stored events go with the connection, so the next one does not mistake
    // them for its own. Repeating the call is harmless.
    if (fd >= 0) ::close(fd);
    fd = -1;
    received.clear();
    events.clear();
}

bool TQmpClient::Connect(const std::string& socketPath, std::string& error)
{
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since one byte must remain for the terminating
    // zero that the cleared structure supplies.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = "the monitor socket path is empty or too long: " + socketPath;
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot reach the monitor at " + socketPath + ": " + std::strerror(errno);
        Close();
        return false;
    }
    std::string greeting, ignored;
    if (!ReadLine(greeting, error)) return false;
    // Only the presence of the QMP member counts; its content is not used.
    if (!qmpjson::FindMember(greeting, "QMP", ignored)) {
        error = "the peer at " + socketPath + " does not greet as a monitor";
        Close();
        return false;
    }
    // A QMP monitor accepts other commands only after this one, so Connect succeeds only when it
    // has been answered.
    return Execute("qmp_capabilities", "", error);
}

bool TQmpClient::Execute(const std::string& command, const std::string& arguments, std::string& error)
{
    // The command name is quoted here, but arguments goes in as it is: it must already be the text
    // of a JSON object, with its strings quoted by the caller.
    std::string line = "{\"execute\": " + qmpjson::Quoted(command);
    if (!arguments.empty()) line += ", \"arguments\": " + arguments;
    if (!SendLine(line + "}", error)) return false;
    // One command is outstanding at a time, so the first return or error belongs to it. Events
    // that arrive before it are stored for WaitForEvent: DEVICE_DELETED may well come ahead of the
    // answer to device_del. Lines of any other kind are dropped.
    while (true) {
        std::string answer, value;
        if (!ReadLine(answer, error)) return false;
        if (qmpjson::FindMember(answer, "return", value)) return true;
        if (qmpjson::FindMember(answer, "error", value)) {
            std::string description, text;
            // value is the text of the error object, so it can be searched like a whole line.
            if (!qmpjson::FindMember(value, "desc", description) || !qmpjson::StringValue(description, text))
                text = "no description";
            error = command + " refused: " + text;
            return false;
        }
        if (qmpjson::FindMember(answer, "event", value)) events.push_back(answer);
    }
}

bool TQmpClient::IsAwaitedEvent(const std::string& line, const std::string& name, const std::string& dataKey,
                                const std::string& dataValue) const
{
    // value and text are used twice, first for the event's name and then for the member inside
    // data, which works because the tests run strictly from left to right. {"event":
    // "DEVICE_DELETED", "data": {"device": "bmcsim-usb-1"}} matches that name with the key device
    // and the value bmcsim-usb-1; an event without the key does not match.
    std::string value, text, data;
    return qmpjson::FindMember(line, "event", value) && qmpjson::StringValue(value, text) && text == name &&
           qmpjson::FindMember(line, "data", data) && qmpjson::FindMember(data, dataKey, value) &&
           qmpjson::StringValue(value, text) && text == dataValue;
}

bool TQmpClient::WaitForEvent(const std::string& name, const std::string& dataKey, const std::string& dataValue,
                              std::string& error)
{
    // The awaited event may have been read already, while Execute was looking for its answer.
    for (const std::string& line : events) {
        if (IsAwaitedEvent(line, name, dataKey, dataValue)) return true;
    }
    // Other events read here are not stored, and each line read starts a new timeout.
    while (true) {
        std::string line;
        if (!ReadLine(line, error)) {
            error = "no " + name + " event for " + dataValue + ": " + error;
            return false;
        }
        if (IsAwaitedEvent(line, name, dataKey, dataValue)) return true;
    }
}

bool TQmpClient::SendLine(const std::string& line, std::string& error)
{
    if (fd < 0) {
        error = "not connected to the monitor";
        return false;
    }
    // The newline ends the command, so line must not contain one itself; Quoted escapes those in
    // strings.
    const std::string bytes = line + "\n";
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = std::string("cannot write to the monitor: ") + std::strerror(errno);
            Close();
            return false;
        }
        sent += static_cast<size_t>(written);
    }
    return true;
}

bool TQmpClient::ReadLine(std::string& line, std::string& error)
{
    // One deadline covers the whole call, so a peer that sends a few bytes at a time cannot
    // stretch it.
    const int64_t deadline = NowMs() + timeoutMs;
    while (true) {
        // Buffered lines are served before the socket is touched, as one recv can bring several;
        // what follows the newline stays for the next call.
        const size_t end = received.find('\n');
        if (end != std::string::npos) {
            line = received.substr(0, end);
            received.erase(0, end + 1);
            // Lines may end in a carriage return and newline; blank ones are skipped.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            return true;
        }
        if (fd < 0) {
            error = "not connected to the monitor";
            return false;
        }
        // Recomputed on each turn: with a timeout of 5000 ms and 3200 gone, poll gets 1800. Once
        // nothing is left, poll is skipped and the zero counts as a timeout.
        const int64_t left = deadline - NowMs();
        pollfd watched{fd, POLLIN, 0};
        const int ready = left > 0 ? ::poll(&watched, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        // The connection is given up as well, because a late answer would otherwise be taken for
        // the answer to the next command.
        if (ready <= 0) {
            error = "the monitor did not answer within " + std::to_string(timeoutMs) + " ms";
            Close();
            return false;
        }
        char buffer[4096];
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR) continue;
        // No newline is buffered at this point, so the sum is the unfinished line plus the new
        // bytes: 61440 and 4096 just reach the limit of 65536, and one more byte is refused.
        if (count <= 0 || received.size() + static_cast<size_t>(count) > LineLimit) {
            error = count <= 0 ? "the monitor closed the connection" : "the monitor sent an overlong line";
            Close();
            return false;
        }
        received.append(buffer, static_cast<size_t>(count));
    }
}
