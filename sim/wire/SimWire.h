// The frames between the simulator-backed transport library and bmcsim over
// a Unix domain socket: one request frame, one response frame, in turn.
//   request:  'T' kind slaveAddress netFnLun command length data[length]
//   response: 'T' status completionCode lengthLow lengthHigh data[length]
// kind 0 is a direct request, 1 one through IPMB to slaveAddress; status 0
// means the BMC answered, any other value that no answer came.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simwire {

constexpr uint8_t Magic = 'T';
constexpr size_t RequestHeaderSize = 6;
constexpr size_t ResponseHeaderSize = 5;
constexpr size_t MaximumResponseData = 256;
constexpr uint8_t KindDirect = 0;
constexpr uint8_t KindIpmb = 1;
constexpr uint8_t StatusAnswered = 0;
constexpr uint8_t StatusNoAnswer = 1;

struct TRequestFrame {
    uint8_t kind = KindDirect;
    uint8_t slaveAddress = 0;
    uint8_t netFnLun = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data; // at most 255 bytes
};

struct TResponseFrame {
    uint8_t status = StatusNoAnswer;
    uint8_t completionCode = 0;
    std::vector<uint8_t> data; // at most MaximumResponseData bytes
};

std::vector<uint8_t> EncodeRequest(const TRequestFrame& frame);
std::vector<uint8_t> EncodeResponse(const TResponseFrame& frame);

enum class TFrameProgress { complete, incomplete, malformed };

// A request frame from the first count bytes received so far: complete
// (frame filled, used the bytes it took), incomplete (more bytes needed) or
// malformed (not a frame; the connection is of no use any more).
[[nodiscard]] TFrameProgress DecodeRequest(const uint8_t* bytes, size_t count, TRequestFrame& frame, size_t& used);

// Blocking frame I/O on a connected socket; false on a closed or broken
// connection or a malformed frame.
[[nodiscard]] bool ReadResponse(int socketFd, TResponseFrame& frame);
[[nodiscard]] bool WriteAll(int socketFd, const std::vector<uint8_t>& bytes);

// The frame of one entry point call (requestData may be null when empty).
TRequestFrame MakeRequestFrame(uint8_t kind, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                               const uint8_t* requestData, uint8_t requestLength);
// Hands an answer to the entry point's outputs: 0 with the completion code
// and the data cut to *responseLength, or noAnswerStatus when the BMC did
// not answer (outputs untouched).
int32_t DeliverResponse(const TResponseFrame& response, int32_t noAnswerStatus, uint8_t* completionCode,
                        uint8_t* responseData, uint16_t* responseLength);

// A response frame through any blocking byte source: readExact fills the
// buffer with exactly count bytes or fails.
[[nodiscard]] bool ReadResponseWith(const std::function<bool(uint8_t*, size_t)>& readExact, TResponseFrame& frame);

// A connected stream socket to the Unix socket at path, or -1.
int ConnectUnixSocket(const std::string& path);

} // namespace simwire
