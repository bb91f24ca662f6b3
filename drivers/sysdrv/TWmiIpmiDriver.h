// The logic of the WMI library's entry points over a channel to the
// operating system's IPMI driver: one open channel, handle 1 while open.
// The channel is the seam: COM and WMI on Windows, a fake in the tests.
#pragma once
#include "WmiIpmiMessages.h"

class TWmiIpmiChannel {
public:
    virtual ~TWmiIpmiChannel() = default;
    // Reaches the driver's WMI object; false when it is not there.
    [[nodiscard]] virtual bool Connect() = 0;
    // One RequestResponse call; false when the method could not be run.
    [[nodiscard]] virtual bool Invoke(const TWmiIpmiRequest& request, TWmiIpmiAnswer& answer) = 0;
    virtual void Disconnect() = 0;
    // After Invoke returned false: whether the driver had taken the request.
    virtual TWmiCallFate FailedCallFate() const { return wmiCallFateUnknown; }
};

class TWmiIpmiDriver {
public:
    explicit TWmiIpmiDriver(TWmiIpmiChannel& driverChannel) : channel(driverChannel) {}

    int32_t Open();
    int32_t Close(int32_t handle);
    // responderAddress is the BMC's (0x20) for a direct request.
    int32_t Request(int32_t handle, uint8_t responderAddress, uint8_t netFnLun, uint8_t command,
                    const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode, uint8_t* responseData,
                    uint16_t* responseLength);
    // What became of the last failed request of the handle (TWmiCallFate).
    int32_t RequestFate(int32_t handle) const;

private:
    static constexpr int32_t OpenHandle = 1;
    TWmiIpmiChannel& channel;
    bool open = false;
    TWmiCallFate failedFate = wmiCallFateUnknown;
};
