// The replay guard of one direction of a session: a sequence number is
// taken once, and only near the highest one seen so far.
#pragma once
#include <cstdint>

class TSequenceWindow {
public:
    // True (and remembered) when the number is new and in the window: up to
    // Behind below the highest seen, up to Ahead above it. Zero never is.
    [[nodiscard]] bool Accept(uint32_t sequence);
    void Reset();

    static constexpr uint32_t Behind = 16;
    static constexpr uint32_t Ahead = 32;

private:
    uint32_t highest = 0;
    uint32_t seenBelow = 0; // bit n: highest - 1 - n was taken
};
