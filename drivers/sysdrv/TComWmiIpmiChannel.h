// The channel to the Windows IPMI driver through COM and WMI: the one
// instance of the IPMI class in root\WMI and its RequestResponse method.
#pragma once
#include "TWmiIpmiDriver.h"

#include <wbemidl.h>
#include <windows.h>

class TComWmiIpmiChannel : public TWmiIpmiChannel {
public:
    ~TComWmiIpmiChannel() override;
    [[nodiscard]] bool Connect() override;
    [[nodiscard]] bool Invoke(const TWmiIpmiRequest& request, TWmiIpmiAnswer& answer) override;
    void Disconnect() override;
    TWmiCallFate FailedCallFate() const override { return failedFate; }

private:
    [[nodiscard]] bool FindDriverInstance();
    // Notes why the channel did not open (TARVIK_SYSDRV_DEBUG), cleans up.
    bool Refuse(const char* step, HRESULT result);
    [[nodiscard]] bool FillInParameters(const TWmiIpmiRequest& request, IWbemClassObject* parameters);

    bool comInitialised = false;
    IWbemServices* services = nullptr;
    IWbemClassObject* inParameterClass = nullptr;
    BSTR instancePath = nullptr;
    TWmiCallFate failedFate = wmiCallFateUnknown;
};
