// The KCS interface as the BMC sees it: status register bits, states,
// control codes and the status codes it reports through GET_STATUS. Kept
// apart from the host's definitions, so a wrong value on one side shows.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kcs {

constexpr uint8_t kObf = 0x01;
constexpr uint8_t kIbf = 0x02;
constexpr uint8_t kCommandData = 0x08;  // the last input went to the command register

constexpr uint8_t kStateIdle = 0x00;
constexpr uint8_t kStateRead = 0x40;
constexpr uint8_t kStateWrite = 0x80;
constexpr uint8_t kStateError = 0xC0;

constexpr uint8_t kGetStatusAbort = 0x60;
constexpr uint8_t kWriteStart = 0x61;
constexpr uint8_t kWriteEnd = 0x62;
constexpr uint8_t kRead = 0x68;

constexpr uint8_t kNoError = 0x00;
constexpr uint8_t kAbortedByCommand = 0x01;
constexpr uint8_t kIllegalControlCode = 0x02;
constexpr uint8_t kLengthError = 0x06;
constexpr uint8_t kUnspecifiedError = 0xFF;

constexpr uint8_t kDummyByte = 0x00;
constexpr size_t kMaximumRequestBytes = 2 + 255 + 15;  // what the BMC's buffer holds

} // namespace kcs
