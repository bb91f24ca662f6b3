// The cutting relay: one connection at a time, poll() in short slices, and
// a stop flag so the destructor ends it within a few milliseconds.
#include "TCuttingProxy.h"

#include "ServerFixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Relays TCP connections to an upstream port on a worker thread and breaks off the first few after
// a set number of bytes. Serve accepts a client, opens a record for it and hands it to Relay,
// which copies data both ways and fills that record. The records are shared with the test's
// thread, so the worker and the accessors take the lock around them.
sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

TCuttingProxy::TCuttingProxy(uint16_t upstreamPort, int cutConnections, uint64_t cutAfterBytes)
    : upstreamPort(upstreamPort), cutConnections(cutConnections), cutAfterBytes(cutAfterBytes)
{
    listener = BindLoopbackSocket(false, port);
    // Further clients wait in this queue while Serve is busy with one connection.
    listen(listener, 8);
    worker = std::thread([this] { Serve(); });
}

TCuttingProxy::~TCuttingProxy()
{
    stop = true;
    // The worker polls the listener, so it has to finish before the descriptor is closed.
    worker.join();
    close(listener);
}

std::vector<std::string> TCuttingProxy::Requests()
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

std::vector<uint64_t> TCuttingProxy::BytesToClient()
{
    std::lock_guard<std::mutex> guard(lock);
    return bytesToClient;
}

void TCuttingProxy::Serve()
{
    int served = 0;
    while (!stop) {
        pollfd entry = {listener, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0) {
            continue;
        }
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        {
            // Both lists grow together, so one index means the same connection in each, and Relay
            // can rely on back(). A connection whose upstream cannot be reached keeps an empty
            // request and a count of 0.
            std::lock_guard<std::mutex> guard(lock);
            requests.emplace_back();
            bytesToClient.push_back(0);
        }
        Relay(client, served < cutConnections);
        ++served;
        close(client);
    }
}

void TCuttingProxy::Relay(int client, bool cut)
{
    const int upstream = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(upstreamPort);
    if (connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(upstream);
        return;
    }
    uint64_t toClient = 0;
    char buffer[4096];
    while (!stop) {
        pollfd entries[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (poll(entries, 2, 20) <= 0) {
            continue;
        }
        // Any event counts, hang-ups included; recv then returns 0 or less and ends the relay.
        if (entries[0].revents != 0) {
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) {
                break;
            }
            std::lock_guard<std::mutex> guard(lock);
            requests.back().append(buffer, static_cast<size_t>(got));
            send(upstream, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
        }
        if (entries[1].revents != 0) {
            size_t want = sizeof(buffer);
            // With a limit of 5000, a full first read takes 4096 bytes and the next at most 904.
            // At the limit want is 0, and the next upstream event ends the relay. As got never
            // exceeds want, the subtraction cannot wrap.
            if (cut && cutAfterBytes - toClient < want) {
                want = static_cast<size_t>(cutAfterBytes - toClient);
            }
            const ssize_t got = want == 0 ? 0 : recv(upstream, buffer, want, 0);
            if (got <= 0) {
                break;
            }
            // Counted before it goes out, so a client that has its bytes
            // never reads a count that lags behind.
            toClient += static_cast<uint64_t>(got);
            {
                std::lock_guard<std::mutex> guard(lock);
                bytesToClient.back() = toClient;
            }
            send(client, buffer, static_cast<size_t>(got), MSG_NOSIGNAL);
        }
    }
    close(upstream);
}
