// The window slides up with the highest accepted number; the bit mask holds
// which of the numbers just below it were taken already.
#include "TSequenceWindow.h"

bool TSequenceWindow::Accept(uint32_t sequence)
{
    if (sequence == 0) return false;
    if (sequence > highest) {
        const uint32_t step = sequence - highest;
        if (highest != 0 && step > Ahead) return false;
        if (highest == 0) {
            seenBelow = 0;
        } else {
            seenBelow = step >= 32 ? 0 : (seenBelow << step);
            if (step <= 32) seenBelow |= 1u << (step - 1);
        }
        highest = sequence;
        return true;
    }
    const uint32_t distance = highest - sequence; // 1 or more
    if (distance == 0 || distance > Behind) return false;
    const uint32_t bit = 1u << (distance - 1);
    if (seenBelow & bit) return false;
    seenBelow |= bit;
    return true;
}

void TSequenceWindow::Reset()
{
    highest = 0;
    seenBelow = 0;
}
