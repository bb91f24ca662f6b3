// Encoding and decoding of the simulator frames, apart from any socket API,
// so the Windows library (winsock) and the Unix side share one layout.
#include "SimWire.h"
#include "common/ByteOrder.h"

#include <cstring>

namespace simwire {

std::vector<uint8_t> EncodeRequest(const TRequestFrame& frame)
{
    const size_t length = frame.data.size() > 255 ? 255 : frame.data.size();
    std::vector<uint8_t> bytes{Magic,          frame.kind,    frame.slaveAddress,
                               frame.netFnLun, frame.command, static_cast<uint8_t>(length)};
    bytes.insert(bytes.end(), frame.data.begin(), frame.data.begin() + static_cast<long>(length));
    return bytes;
}

std::vector<uint8_t> EncodeResponse(const TResponseFrame& frame)
{
    const size_t length = frame.data.size() > MaximumResponseData ? MaximumResponseData : frame.data.size();
    std::vector<uint8_t> bytes{Magic, frame.status, frame.completionCode, 0, 0};
    PutLittleEndian16(&bytes[3], static_cast<uint16_t>(length));
    bytes.insert(bytes.end(), frame.data.begin(), frame.data.begin() + static_cast<long>(length));
    return bytes;
}

TFrameProgress DecodeRequest(const uint8_t* bytes, size_t count, TRequestFrame& frame, size_t& used)
{
    // The first bytes already tell a stranger apart, before the rest comes.
    if ((count > 0 && bytes[0] != Magic) || (count > 1 && bytes[1] > KindIpmb)) return TFrameProgress::malformed;
    if (count < RequestHeaderSize || count < RequestHeaderSize + bytes[5]) return TFrameProgress::incomplete;
    frame.kind = bytes[1];
    frame.slaveAddress = bytes[2];
    frame.netFnLun = bytes[3];
    frame.command = bytes[4];
    frame.data.assign(bytes + RequestHeaderSize, bytes + RequestHeaderSize + bytes[5]);
    used = RequestHeaderSize + bytes[5];
    return TFrameProgress::complete;
}

bool ReadResponseWith(const std::function<bool(uint8_t*, size_t)>& readExact, TResponseFrame& frame)
{
    uint8_t header[ResponseHeaderSize];
    if (!readExact(header, sizeof header) || header[0] != Magic) return false;
    const size_t length = GetLittleEndian16(&header[3]);
    if (length > MaximumResponseData) return false;
    frame.status = header[1];
    frame.completionCode = header[2];
    frame.data.assign(length, 0);
    return frame.data.empty() || readExact(frame.data.data(), frame.data.size());
}

TRequestFrame MakeRequestFrame(uint8_t kind, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                               const uint8_t* requestData, uint8_t requestLength)
{
    TRequestFrame frame;
    frame.kind = kind;
    frame.slaveAddress = slaveAddress;
    frame.netFnLun = netFnLun;
    frame.command = command;
    if (requestData != nullptr) frame.data.assign(requestData, requestData + requestLength);
    return frame;
}

int32_t DeliverResponse(const TResponseFrame& response, int32_t noAnswerStatus, uint8_t* completionCode,
                        uint8_t* responseData, uint16_t* responseLength)
{
    if (response.status != StatusAnswered) return noAnswerStatus;
    const size_t count = response.data.size() < *responseLength ? response.data.size() : *responseLength;
    if (count > 0) std::memcpy(responseData, response.data.data(), count);
    *responseLength = static_cast<uint16_t>(count);
    *completionCode = response.completionCode;
    return 0;
}

} // namespace simwire
