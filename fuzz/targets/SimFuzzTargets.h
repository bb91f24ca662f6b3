// The body of the simulator's fuzz target: the simulated BMC's request
// handling. Called by the libFuzzer entry point and by the replay tests of
// the normal build.
#pragma once
#include <cstddef>
#include <cstdint>

int FuzzSimRequests(const uint8_t* data, size_t size);
