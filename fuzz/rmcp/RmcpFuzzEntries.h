// Entry functions of the RMCP+ packet fuzzers, plain so that the normal test
// build can replay kept inputs through them: the LAN library's receive path
// and the simulator's server.
#pragma once
#include <cstddef>
#include <cstdint>

int FuzzRmcpClient(const uint8_t* data, size_t size);
// The input is a series of datagrams, each preceded by its length (one byte).
int FuzzRmcpServer(const uint8_t* data, size_t size);
