// A TCP connection to bmcsim on the Linux side, from the Windows pieces that
// reach it (the simulator-backed transport library, the test port-I/O
// library): "127.X.Y.Z:PORT" only, since bmcsim takes requests without any
// login; replies and sends time out after timeoutMs, small writes leave at
// once. Winsock must be started by the caller.
#pragma once
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <string>

// The connected socket, or INVALID_SOCKET for an endpoint that is not a
// loopback address with a port, or when the connection fails.
SOCKET ConnectLoopbackTcp(const std::string& endpoint, DWORD timeoutMs);
