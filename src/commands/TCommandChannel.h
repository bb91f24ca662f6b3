// TCommandChannel: what every command needs to reach the BMC, in one object:
// the transport the requests go through, how often each request is retried,
// the slave address of the BMC and the interface the headings and the
// missing-transport lines name. The program frame builds it from the
// process-wide objects and builds the command set (TFirmwareCommands) over it.
#pragma once
#include <cstdint>
#include <string>

#include "base/InterfaceKind.h"

class TMessagingInterfaces;

class TCommandChannel {
public:
    // The transport (not owned; nullptr while there is none) and the slave
    // address of the BMC behind it.
    void Attach(TMessagingInterfaces* transport, uint8_t slaveAddress);
    void SetRetryCount(uint16_t count) { retryCount = count; }
    // The configured interface kind and the name the operator gave it.
    void SetInterface(uint32_t kind, const char* name);

    TMessagingInterfaces* Transport() const { return transport; }
    uint8_t SlaveAddress() const { return slaveAddress; }
    uint16_t RetryCount() const { return retryCount; }
    uint32_t InterfaceKind() const { return interfaceKind; }
    const char* InterfaceName() const { return interfaceName.c_str(); }

private:
    TMessagingInterfaces* transport = nullptr;
    uint8_t slaveAddress = 0;
    uint16_t retryCount = 0;
    uint32_t interfaceKind = interfaceKcsDefault;
    std::string interfaceName;
};
