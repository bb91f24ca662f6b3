// The scripted kernel IPMI device: the ioctl calls decoded as the kernel
// does, answers handed out in order of their arrival time.
#include "TScriptedIpmiDevice.h"

#include <errno.h>
#include <linux/ipmi.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

TScriptedIpmiDevice::TScriptedIpmiDevice()
{
    nodes["/dev/ipmi0"] = 0;
}

void TScriptedIpmiDevice::Answer(const TSentIpmiRequest& request, uint8_t completionCode, std::vector<uint8_t> data,
                                 long long delayMs, long messageId)
{
    TQueuedIpmiMessage message;
    message.messageId = messageId >= 0 ? messageId : request.messageId;
    message.receiveType = IPMI_RESPONSE_RECV_TYPE;
    message.netFn = static_cast<uint8_t>(request.netFn | 1);
    message.command = request.command;
    message.data.push_back(completionCode);
    message.data.insert(message.data.end(), data.begin(), data.end());
    message.atMs = nowMs + delayMs;
    queue.push_back(message);
}

int TScriptedIpmiDevice::Fail(int error)
{
    errno = error;
    return -1;
}

int TScriptedIpmiDevice::Open(void* context, const char* path, int flags)
{
    (void)flags;
    TScriptedIpmiDevice& self = Of(context);
    const auto node = self.nodes.find(path);
    if (node == self.nodes.end()) return self.Fail(ENOENT);
    if (node->second != 0) return self.Fail(node->second);
    self.opened.push_back(path);
    return 100 + static_cast<int>(self.opened.size());
}

int TScriptedIpmiDevice::Close(void* context, int fd)
{
    (void)fd;
    ++Of(context).closes;
    return 0;
}

int TScriptedIpmiDevice::Ioctl(void* context, int fd, unsigned long request, void* argument)
{
    (void)fd;
    TScriptedIpmiDevice& self = Of(context);
    if (request == IPMICTL_SEND_COMMAND) return self.Send(argument);
    if (request == IPMICTL_RECEIVE_MSG_TRUNC) return self.Receive(argument);
    return self.Fail(ENOTTY);
}

int TScriptedIpmiDevice::Send(void* argument)
{
    if (gone) return Fail(ENODEV);
    if (sendInterruptions > 0) {
        --sendInterruptions;
        return Fail(EINTR);
    }
    if (sendError != 0) return Fail(sendError);
    const ipmi_req& message = *static_cast<const ipmi_req*>(argument);
    const ipmi_addr& address = *reinterpret_cast<const ipmi_addr*>(message.addr);
    TSentIpmiRequest sentRequest;
    sentRequest.messageId = message.msgid;
    sentRequest.addressType = address.addr_type;
    sentRequest.channel = address.channel;
    if (address.addr_type == IPMI_IPMB_ADDR_TYPE) {
        const ipmi_ipmb_addr& ipmb = *reinterpret_cast<const ipmi_ipmb_addr*>(message.addr);
        sentRequest.slaveAddress = ipmb.slave_addr;
        sentRequest.lun = ipmb.lun;
    } else {
        sentRequest.lun = reinterpret_cast<const ipmi_system_interface_addr*>(message.addr)->lun;
    }
    sentRequest.netFn = message.msg.netfn;
    sentRequest.command = message.msg.cmd;
    sentRequest.data.assign(message.msg.data, message.msg.data + message.msg.data_len);
    sent.push_back(sentRequest);
    if (onSend) onSend(*this, sentRequest);
    return 0;
}

const TQueuedIpmiMessage* TScriptedIpmiDevice::Earliest() const
{
    const auto earliest =
        std::min_element(queue.begin(), queue.end(),
                         [](const TQueuedIpmiMessage& a, const TQueuedIpmiMessage& b) { return a.atMs < b.atMs; });
    return earliest == queue.end() ? nullptr : &*earliest;
}

int TScriptedIpmiDevice::Poll(void* context, struct pollfd* fds, nfds_t count, int timeoutMs)
{
    (void)count;
    TScriptedIpmiDevice& self = Of(context);
    fds[0].revents = 0;
    if (self.pollInterruptions > 0) {
        --self.pollInterruptions;
        return self.Fail(EINTR);
    }
    if (self.gone) {
        fds[0].revents = POLLERR | POLLHUP;
        return 1;
    }
    const TQueuedIpmiMessage* earliest = self.Earliest();
    if (earliest && earliest->atMs <= self.nowMs + timeoutMs) {
        self.nowMs = std::max(self.nowMs, earliest->atMs);
        fds[0].revents = POLLIN;
        return 1;
    }
    self.nowMs += timeoutMs;
    return 0;
}

int TScriptedIpmiDevice::Receive(void* argument)
{
    if (receiveInterruptions > 0) {
        --receiveInterruptions;
        return Fail(EINTR);
    }
    if (gone) return Fail(ENODEV);
    const TQueuedIpmiMessage* earliest = Earliest();
    if (!earliest || earliest->atMs > nowMs) return Fail(EAGAIN);
    const TQueuedIpmiMessage message = *earliest;
    queue.erase(queue.begin() + (earliest - queue.data()));

    ipmi_recv& answer = *static_cast<ipmi_recv*>(argument);
    answer.recv_type = message.receiveType;
    answer.msgid = message.messageId;
    ipmi_system_interface_addr from = {};
    from.addr_type = IPMI_SYSTEM_INTERFACE_ADDR_TYPE;
    from.channel = IPMI_BMC_CHANNEL;
    std::memcpy(answer.addr, &from, std::min<size_t>(answer.addr_len, sizeof from));
    answer.msg.netfn = message.netFn;
    answer.msg.cmd = message.command;
    const size_t fits = std::min<size_t>(answer.msg.data_len, message.data.size());
    if (fits > 0) std::memcpy(answer.msg.data, message.data.data(), fits);
    answer.msg.data_len = static_cast<unsigned short>(fits);
    return fits < message.data.size() ? Fail(EMSGSIZE) : 0;
}
