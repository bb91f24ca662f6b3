// The bodies of the simulator's fuzz targets: the simulated BMC's request
// handling and the download client's reply parsers. Called by the libFuzzer
// entry points and by the replay tests of the normal build.
#pragma once
#include <cstddef>
#include <cstdint>

int FuzzSimRequests(const uint8_t* data, size_t size);
int FuzzDownloadReplies(const uint8_t* data, size_t size);
