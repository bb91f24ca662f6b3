// File lengths and positions beyond 4 GiB, and the questions about a file's
// kind and identity that opening an image, a configuration or a log needs.
// The C library's long offsets are 32-bit on Windows, so these go through here.
#pragma once
#include <cstdint>
#include <cstdio>

// The length of an open file in bytes, the position left at its start.
// False when it cannot be determined.
[[nodiscard]] bool PlatformFileLength(FILE* file, uint64_t* length);
// Positions an open file at a byte offset from its start.
[[nodiscard]] bool PlatformSeekFile(FILE* file, uint64_t offset);
