/* One request through the kernel's IPMI device: IPMICTL_SEND_COMMAND with
   its own message id, then poll and IPMICTL_RECEIVE_MSG_TRUNC until the
   answer with that id comes or the wait is over. Other messages (late
   answers of earlier requests, events) are dropped; interrupted calls are
   resumed; a cut answer is a failure, never data. */
#define _GNU_SOURCE
#include <errno.h>
#include <linux/ipmi.h>
#include <sys/ioctl.h>
#include <stdio.h>
#include <string.h>

#include "SysDrvParts.h"
#include "contracts/TransportAbi.h"

enum { MaxDroppedMessages = 256 };

/* Errors that mean the device itself went away (module unloaded, BMC
   interface removed while it resets). */
static int IsGone(int error)
{
    return error == ENODEV || error == ENXIO || error == EIO || error == EBADF;
}

static int32_t Gone(const TSysDevice* device, int* fd, const char* where, int error, char* why, size_t whySize)
{
    snprintf(why, whySize, "the IPMI device went away (%s: %s)", where, strerror(error));
    device->close(device->context, *fd);
    *fd = -1;
    return SysStatusDeviceGone;
}

static int32_t Send(const TSysDevice* device, int* fd, const TSysRequest* request, char* why, size_t whySize)
{
    struct ipmi_req message;
    memset(&message, 0, sizeof message);
    message.addr = (unsigned char*)request->address;
    message.addr_len = request->addressLength;
    message.msgid = request->messageId;
    message.msg.netfn = (unsigned char)(request->netFnLun >> 2);
    message.msg.cmd = request->command;
    message.msg.data = (unsigned char*)request->data;
    message.msg.data_len = request->length;
    for (;;) {
        if (device->ioctl(device->context, *fd, IPMICTL_SEND_COMMAND, &message) == 0) return 0;
        const int error = errno;
        if (error == EINTR) continue;
        if (IsGone(error)) return Gone(device, fd, "send", error, why, whySize);
        snprintf(why, whySize, "the driver refused the request (%s)", strerror(error));
        return SysStatusSendFailed;
    }
}

/* Waits until the device has a message or the deadline passes: 1 ready,
   0 time over, else a status. */
static int32_t WaitReadable(const TSysDevice* device, int* fd, long long deadline, char* why, size_t whySize)
{
    for (;;) {
        const long long remaining = deadline - device->nowMs(device->context);
        if (remaining <= 0) return 0;
        struct pollfd wait = {*fd, POLLIN, 0};
        const int ready = device->poll(device->context, &wait, 1, (int)remaining);
        if (ready < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            snprintf(why, whySize, "waiting for the answer failed (%s)", strerror(error));
            return SysStatusReceiveFailed;
        }
        if (ready == 0) continue; /* the clock decides when the wait is over */
        if (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) return Gone(device, fd, "poll", ENODEV, why, whySize);
        if (wait.revents & POLLIN) return 1;
    }
}

int32_t SysExchange(const TSysDevice* device, int* fd, const TSysRequest* request, uint8_t* completionCode,
                    uint8_t* responseData, uint16_t* responseLength, int* submitted, char* why, size_t whySize)
{
    *submitted = 0;
    int32_t status = Send(device, fd, request, why, whySize);
    if (status != 0) return status;
    *submitted = 1;
    const long long deadline = device->nowMs(device->context) + SysResponseWaitMs;
    for (unsigned dropped = 0; dropped < MaxDroppedMessages;) {
        const int32_t ready = WaitReadable(device, fd, deadline, why, whySize);
        if (ready == 0) break;
        if (ready != 1) return ready;

        unsigned char buffer[1 + TARVIK_RESPONSE_CAPACITY + 16];
        struct ipmi_addr from;
        struct ipmi_recv answer;
        memset(&answer, 0, sizeof answer);
        answer.addr = (unsigned char*)&from;
        answer.addr_len = sizeof from;
        answer.msg.data = buffer;
        answer.msg.data_len = sizeof buffer;
        int truncated = 0;
        if (device->ioctl(device->context, *fd, IPMICTL_RECEIVE_MSG_TRUNC, &answer) < 0) {
            const int error = errno;
            if (error == EINTR || error == EAGAIN) continue;
            if (IsGone(error)) return Gone(device, fd, "receive", error, why, whySize);
            if (error != EMSGSIZE) {
                snprintf(why, whySize, "reading the answer failed (%s)", strerror(error));
                return SysStatusReceiveFailed;
            }
            truncated = 1; /* the message is taken all the same: see whose it was */
        }
        if (answer.recv_type != IPMI_RESPONSE_RECV_TYPE || answer.msgid != request->messageId) {
            ++dropped;
            continue;
        }
        if (truncated) {
            snprintf(why, whySize, "the answer was longer than %u bytes and came cut", (unsigned)sizeof buffer);
            return SysStatusTruncated;
        }
        if (answer.msg.data_len < 1) {
            snprintf(why, whySize, "the answer has no completion code");
            return SysStatusEmptyAnswer;
        }
        const unsigned length = answer.msg.data_len - 1u;
        if (length > *responseLength) {
            snprintf(why, whySize, "%u answer bytes do not fit %u", length, (unsigned)*responseLength);
            return SysStatusTruncated;
        }
        *completionCode = buffer[0];
        memcpy(responseData, buffer + 1, length);
        *responseLength = (uint16_t)length;
        return 0;
    }
    snprintf(why, whySize, "no answer within %d ms", SysResponseWaitMs);
    return SysStatusNoAnswer;
}
