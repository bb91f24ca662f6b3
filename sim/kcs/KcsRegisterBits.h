// The KCS interface as the BMC sees it: status register bits, states,
// control codes and the status codes it reports through GET_STATUS. Kept
// apart from the host's definitions, so a wrong value on one side shows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kcs {

constexpr uint8_t Obf = 0x01;
constexpr uint8_t Ibf = 0x02;
constexpr uint8_t CommandData = 0x08; // the last input went to the command register

constexpr uint8_t StateIdle = 0x00;
constexpr uint8_t StateRead = 0x40;
constexpr uint8_t StateWrite = 0x80;
constexpr uint8_t StateError = 0xC0;

constexpr uint8_t GetStatusAbort = 0x60;
constexpr uint8_t WriteStart = 0x61;
constexpr uint8_t WriteEnd = 0x62;
constexpr uint8_t Read = 0x68;

constexpr uint8_t NoError = 0x00;
constexpr uint8_t AbortedByCommand = 0x01;
constexpr uint8_t IllegalControlCode = 0x02;
constexpr uint8_t LengthError = 0x06;
constexpr uint8_t UnspecifiedError = 0xFF;

constexpr uint8_t DummyByte = 0x00;
constexpr size_t MaximumRequestBytes = 2 + 255 + 15; // what the BMC's buffer holds

} // namespace kcs
