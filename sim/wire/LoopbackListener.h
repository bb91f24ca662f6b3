// A listening TCP socket on a loopback address, for the simulator's front
// ends: "127.X.Y.Z:PORT" (port 0: a free one), nothing else is served.
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace simwire {

// "127.X.Y.Z:PORT" into a socket address; false for anything but loopback.
bool ParseLoopbackAddress(const std::string& text, sockaddr_in& address);

// A listening socket (close-on-exec) on that address and the port it got;
// -1 with the reason in error.
int ListenOnLoopback(const std::string& text, int backlog, uint16_t& port, std::string& error);

} // namespace simwire
