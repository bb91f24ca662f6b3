// Buffered TCP stream of the ftp and http clients.
#include "TTcpStream.h"

#include <cstring>

TWaitResult TTcpStream::Connect(const sockaddr_in& address, uint32_t connectMs, std::string& error)
{
    pending.clear();
    peer = address;
    return ConnectTcp(address, connectMs, progress, socket, error);
}

TWaitResult TTcpStream::WriteText(const std::string& text, std::string& error)
{
    return SendAll(socket.Fd(), text.data(), text.size(), timeoutMs, progress, error);
}

TWaitResult TTcpStream::ReadLine(std::string& line, size_t maxLength, std::string& error)
{
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return TWaitResult::ready;
        }
        if (pending.size() > maxLength) {
            error = "answer line too long";
            return TWaitResult::failed;
        }
        char buffer[1024];
        size_t received = 0;
        const TWaitResult result =
            ReceiveSome(socket.Fd(), buffer, sizeof(buffer), received, timeoutMs, progress, error);
        if (result != TWaitResult::ready) {
            return result;
        }
        if (received == 0) {
            error = "connection closed by the server";
            return TWaitResult::failed;
        }
        pending.append(buffer, received);
    }
}

TWaitResult TTcpStream::ReadSome(void* buffer, size_t capacity, size_t& received, std::string& error)
{
    if (!pending.empty()) {
        received = pending.size() < capacity ? pending.size() : capacity;
        std::memcpy(buffer, pending.data(), received);
        pending.erase(0, received);
        return TWaitResult::ready;
    }
    return ReceiveSome(socket.Fd(), buffer, capacity, received, timeoutMs, progress, error);
}
