// Reassembly of a URI from offset-tagged pieces.
#include "TUriAssembler.h"

#include "BmcProtocol.h"

// Collects pieces in any order into bytes, with filled marking which positions really came, so
// that Complete can tell a gap from a zero byte.
void TUriAssembler::Clear()
{
    bytes.clear();
    filled.clear();
    totalLength = 0;
    lastSeen = false;
}

TUriAssembler::TPieceResult TUriAssembler::AddPiece(bool last, uint16_t offset, const uint8_t* data, uint16_t length)
{
    const size_t end = static_cast<size_t>(offset) + length;
    // Checked before anything is stored, so a refused piece changes nothing. A last piece at
    // offset 16 with 4 bytes sets totalLength to 20, never beyond filled.
    if (end > bmc::MaximumUriLength || (last && length == 0)) return TPieceResult::outOfRange;
    if (bytes.size() < end) {
        bytes.resize(end, 0);
        filled.resize(end, false);
    }
    for (size_t i = 0; i < length; ++i) {
        bytes[offset + i] = data[i];
        filled[offset + i] = true;
    }
    if (last) {
        lastSeen = true;
        totalLength = end;
    }
    return TPieceResult::accepted;
}

bool TUriAssembler::Complete() const
{
    if (!lastSeen) return false;
    for (size_t i = 0; i < totalLength; ++i) {
        if (!filled[i]) return false;
    }
    return true;
}

std::string TUriAssembler::Uri() const
{
    const size_t length = lastSeen ? totalLength : bytes.size();
    return std::string(bytes.begin(), bytes.begin() + static_cast<long>(length));
}
