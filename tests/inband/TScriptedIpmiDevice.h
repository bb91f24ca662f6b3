// A kernel IPMI device as the OS-driver library sees it through its call
// table: device nodes that open or fail, requests recorded as sent, answers
// queued with a virtual arrival time, interrupted calls and a device that
// goes away. poll moves the virtual clock, so every wait costs no real time.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SysDevice.h"

struct TSentIpmiRequest {
    long messageId = 0;
    int addressType = 0;
    int channel = 0;
    int slaveAddress = -1; // IPMB only
    int lun = 0;
    uint8_t netFn = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data;
};

struct TQueuedIpmiMessage {
    long messageId = 0;
    int receiveType = 0;
    uint8_t netFn = 0;
    uint8_t command = 0;
    std::vector<uint8_t> data; // completion code first
    long long atMs = 0;
};

class TScriptedIpmiDevice {
public:
    TScriptedIpmiDevice();
    TSysDevice Table() { return {Open, Close, Ioctl, Poll, NowMs, this}; }

    // Queues the answer to a request: completion code and data, after delayMs.
    void Answer(const TSentIpmiRequest& request, uint8_t completionCode, std::vector<uint8_t> data,
                long long delayMs = 0, long messageId = -1);

    std::map<std::string, int> nodes; // path: 0 opens, else the errno of its open; absent: ENOENT
    std::function<void(TScriptedIpmiDevice&, const TSentIpmiRequest&)> onSend;
    int sendError = 0; // errno of every send while not 0
    int sendInterruptions = 0;
    int pollInterruptions = 0;
    int receiveInterruptions = 0;
    bool gone = false;

    long long nowMs = 0;
    std::vector<TQueuedIpmiMessage> queue;
    std::vector<TSentIpmiRequest> sent;
    std::vector<std::string> opened;
    int closes = 0;

private:
    static TScriptedIpmiDevice& Of(void* context) { return *static_cast<TScriptedIpmiDevice*>(context); }
    static int Open(void* context, const char* path, int flags);
    static int Close(void* context, int fd);
    static int Ioctl(void* context, int fd, unsigned long request, void* argument);
    static int Poll(void* context, struct pollfd* fds, nfds_t count, int timeoutMs);
    static long long NowMs(void* context) { return Of(context).nowMs; }
    int Send(void* argument);
    int Receive(void* argument);
    int Fail(int error);
    const TQueuedIpmiMessage* Earliest() const;
};
