// Loopback addresses and ports of one test run, chosen at random once per
// process, so that two runs on one machine (or two test processes of one
// run) do not bind the same address.
#pragma once
#include <cstdint>
#include <string>

// 127.x.y.z: the run's random base plus offset (below 4096, one per case).
std::string RunLoopbackAddress(uint32_t offset);
// A UDP port of the run's own, above the well-known ones.
uint16_t RunUdpPort();
