// Seconds passed since a reading of the program's clock.
#pragma once
#include <cstdint>

// Reads the clock into now; elapsed = now - start. False when the clock
// cannot be read or the difference is negative.
bool SecondsSince(int64_t start, int64_t* now, double* elapsed);
