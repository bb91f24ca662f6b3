// Puts the URI of a remote update back together from the pieces that Set
// Remote Firmware Update Config carries, each with its offset; pieces may
// come again (a retried request) and the last one fixes the length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TUriAssembler {
public:
    enum class TPieceResult { accepted, outOfRange };

    void Clear();
    [[nodiscard]] TPieceResult AddPiece(bool last, uint16_t offset, const uint8_t* bytes, uint16_t length);
    // True once the last piece came and every byte before its end was set.
    bool Complete() const;
    std::string Uri() const; // the bytes received so far, up to the known end

private:
    std::vector<uint8_t> bytes;
    std::vector<bool> filled;
    size_t totalLength = 0;
    bool lastSeen = false;
};
