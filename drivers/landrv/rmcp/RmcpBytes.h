// Byte buffers of the RMCP+ code and the little-endian appends that every
// packet layout uses (reading goes through common/ByteOrder.h); the buffer
// that holds secrets wipes itself.
#pragma once
#include "common/ByteOrder.h"
#include <cstddef>
#include <cstdint>
#include <vector>

using TBytes = std::vector<uint8_t>;

void PutLe16(TBytes& out, uint16_t value);
void PutLe32(TBytes& out, uint32_t value);
void Append(TBytes& out, const uint8_t* data, size_t length);
void Append(TBytes& out, const TBytes& data);

// Overwrites the bytes so that no copy of a key or password stays in memory.
void WipeBytes(TBytes& bytes);
// Compares in time independent of where the first difference lies.
[[nodiscard]] bool EqualConstantTime(const uint8_t* a, const uint8_t* b, size_t length);
// Fills with bytes from the system's cryptographic random source.
[[nodiscard]] bool FillRandom(uint8_t* out, size_t length);
