// TImageSource: the validated image as the transfers see it. The layers that
// move the image (the command set, the scratchpad copy) read its bytes
// through this and never open the image file by name again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/ResultCodes.h"
#include "platform/PieceReader.h"

class TImageSource {
public:
    virtual ~TImageSource() = default;

    // The file name, for messages.
    virtual const char* Name() const = 0;
    // The length that was validated; a transfer sends exactly this many bytes.
    virtual uint64_t Length() const = 0;
    // Starts a pass from the first byte; a pass that was under way is dropped.
    [[nodiscard]] virtual bool Rewind() = 0;
    // Reads the next length bytes of the pass; false when the file ends
    // early or cannot be read.
    [[nodiscard]] virtual bool ReadNext(uint8_t* buffer, size_t length) = 0;
    // After the last piece of a pass: rcSuccess when the bytes read were the
    // bytes validated; otherwise it says so and gives the validation's result.
    [[nodiscard]] virtual TResult CheckPass() = 0;
    // Reads a copy of the image from its first byte and checks it the same
    // way: rcSuccess when it holds the bytes validated.
    [[nodiscard]] virtual TResult CheckCopy(FILE* copy) = 0;
};

// A TPieceRead over a TImageSource (the context): the pieces of a pass.
inline bool ReadImagePiece(void* source, uint8_t* buffer, size_t length)
{
    return static_cast<TImageSource*>(source)->ReadNext(buffer, length);
}
