// The request and answer of the Windows IPMI driver's WMI method
// (RequestResponse of the IPMI class in root\WMI), as plain values: built
// and read here, apart from COM, so both can be tested on any system.
#pragma once
#include <cstdint>
#include <vector>

// The in-parameters: the network function and LUN apart, the responder
// (BMC) address, and the request data (RequestDataLength is its size).
struct TWmiIpmiRequest {
    uint8_t networkFunction = 0;
    uint8_t lun = 0;
    uint8_t command = 0;
    uint8_t responderAddress = 0;
    std::vector<uint8_t> requestData;
};

// The out-parameters that came back; one that was missing stays "not had".
// ResponseData starts with the completion code, and ResponseDataSize counts
// that byte too.
struct TWmiIpmiAnswer {
    bool hasCompletionCode = false;
    uint8_t completionCode = 0;
    bool hasResponseDataSize = false;
    uint32_t responseDataSize = 0;
    std::vector<uint8_t> responseData;
};

// Transport statuses of the WMI library (0: the BMC answered).
enum : int32_t {
    WmiStatusInvokeFailed = 1,
    WmiStatusNoCompletionCode = 2,
    WmiStatusBadArguments = 3,
    WmiStatusNotOpen = 4,
};

// What became of a request whose method call gave no answer to read; the
// numbers are those of the library's RawRequestFate export.
enum TWmiCallFate : int32_t {
    wmiCallFateUnknown = 0,
    wmiCallNotMade = 1,        // refused before the driver had it
    wmiCallMayHaveReached = 2, // the driver took it, then timed out or gave nothing back
};

// The fate of a RequestResponse call that the method itself failed with
// this HRESULT: a time-out may have reached the BMC; anything else is not
// known to be either.
TWmiCallFate FateOfFailedCall(uint32_t result);

TWmiIpmiRequest BuildWmiIpmiRequest(uint8_t responderAddress, uint8_t netFnLun, uint8_t command,
                                    const uint8_t* requestData, uint8_t requestLength);

// Fills the entry point's outputs from an answer: the completion code, and
// the response data without its leading completion code, cut to the
// capacity in *responseLength. Returns the entry point's status.
[[nodiscard]] int32_t ReadWmiIpmiAnswer(const TWmiIpmiAnswer& answer, uint8_t* completionCode, uint8_t* responseData,
                                        uint16_t* responseLength);
