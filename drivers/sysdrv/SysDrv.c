/* Transport library over the Linux kernel's IPMI device: the entry points,
   the open handles and the message ids. A handle whose device went away
   (while the BMC resets) opens the device again on its next request. */
#define _GNU_SOURCE
#include <linux/ipmi.h>
#include <string.h>

#include "DriverNote.h"
#include "SysDrvParts.h"
#include "contracts/TransportAbi.h"

enum { MaxHandles = 8 };

static const char NoteVariable[] = "TARVIK_SYSDRV_DEBUG";
static const char LibraryName[] = "sysdrv";

typedef struct TSlot {
    int used;
    int fd;             /* -1 while the device is gone */
    int32_t failedFate; /* what became of the last failed request (TARVIK_FATE_...) */
} TSlot;

static TSlot slots[MaxHandles];
static const TSysDevice* device = &SysRealDevice;
static TSysDevice replacement;
static long lastMessageId = 0;

TARVIK_TRANSPORT_EXPORT void SysDrvUseDevice(const TSysDevice* other)
{
    if (other) replacement = *other;
    device = other ? &replacement : &SysRealDevice;
}

static TSlot* SlotOf(int32_t handle)
{
    if (handle < 1 || handle > MaxHandles || !slots[handle - 1].used) return NULL;
    return &slots[handle - 1];
}

/* Why the last RawOpen returned 0, for the program's detail messages. */
TARVIK_TRANSPORT_EXPORT int32_t SysDrvLastError(char* text, uint32_t capacity)
{
    return DriverLastNote(text, capacity);
}

TARVIK_TRANSPORT_EXPORT int32_t RawOpen(void)
{
    DriverForgetNote();
    int32_t handle = 0;
    for (int index = 0; index < MaxHandles && handle == 0; ++index)
        if (!slots[index].used) handle = index + 1;
    if (handle == 0) {
        DriverNote(NoteVariable, LibraryName, "RawOpen: all %d handles are in use", MaxHandles);
        return 0;
    }
    char reason[320];
    const int fd = SysOpenDevice(device, reason, sizeof reason);
    if (fd < 0) {
        DriverNote(NoteVariable, LibraryName, "RawOpen: %s", reason);
        return 0;
    }
    slots[handle - 1].used = 1;
    slots[handle - 1].fd = fd;
    slots[handle - 1].failedFate = TARVIK_FATE_UNKNOWN;
    return handle;
}

/* After a failed request of this handle: 2 when the driver had accepted it,
   1 when it was refused before (or never handed over). */
TARVIK_TRANSPORT_EXPORT int32_t RawRequestFate(int32_t handle)
{
    const TSlot* slot = SlotOf(handle);
    return slot ? slot->failedFate : TARVIK_FATE_UNKNOWN;
}

TARVIK_TRANSPORT_EXPORT int32_t RawClose(int32_t handle)
{
    TSlot* slot = SlotOf(handle);
    if (!slot) return -1;
    const int result = slot->fd >= 0 ? device->close(device->context, slot->fd) : 0;
    slot->used = 0;
    slot->fd = -1;
    return result;
}

static int32_t Exchange(int32_t handle, void* address, unsigned addressLength, uint8_t netFnLun, uint8_t command,
                        const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                        uint8_t* responseData, uint16_t* responseLength)
{
    TSlot* slot = SlotOf(handle);
    if (!slot) return SysStatusBadHandle;
    if (!completionCode || !responseData || !responseLength || (requestLength && !requestData)) {
        slot->failedFate = TARVIK_FATE_NOT_DELIVERED;
        return SysStatusBadArguments;
    }
    char why[320];
    if (slot->fd < 0) {
        slot->fd = SysOpenDevice(device, why, sizeof why);
        if (slot->fd < 0) {
            DriverNote(NoteVariable, LibraryName, "request 0x%02X/0x%02X: device still gone: %s", netFnLun, command,
                       why);
            slot->failedFate = TARVIK_FATE_NOT_DELIVERED;
            return SysStatusDeviceGone;
        }
    }
    const TSysRequest request = {address, addressLength, ++lastMessageId, netFnLun,
                                 command, requestData,   requestLength};
    int submitted = 0;
    const int32_t status = SysExchange(device, &slot->fd, &request, completionCode, responseData, responseLength,
                                       &submitted, why, sizeof why);
    if (status != 0) {
        /* Accepted by the driver, the request may have reached the BMC
           however its answer was lost. */
        slot->failedFate = submitted ? TARVIK_FATE_MAY_HAVE_REACHED : TARVIK_FATE_NOT_DELIVERED;
        DriverNote(NoteVariable, LibraryName, "request 0x%02X/0x%02X (id %ld): %s", netFnLun, command,
                   request.messageId, why);
    }
    return status;
}

TARVIK_TRANSPORT_EXPORT int32_t RawRequest(int32_t handle, uint8_t netFnLun, uint8_t command,
                                           const uint8_t* requestData, uint8_t requestLength, uint8_t* completionCode,
                                           uint8_t* responseData, uint16_t* responseLength)
{
    struct ipmi_system_interface_addr address;
    memset(&address, 0, sizeof address);
    address.addr_type = IPMI_SYSTEM_INTERFACE_ADDR_TYPE;
    address.channel = IPMI_BMC_CHANNEL;
    address.lun = (unsigned char)(netFnLun & 0x03);
    return Exchange(handle, &address, sizeof address, netFnLun, command, requestData, requestLength, completionCode,
                    responseData, responseLength);
}

TARVIK_TRANSPORT_EXPORT int32_t RawIPMBRequest(int32_t handle, uint8_t slaveAddress, uint8_t netFnLun, uint8_t command,
                                               const uint8_t* requestData, uint8_t requestLength,
                                               uint8_t* completionCode, uint8_t* responseData, uint16_t* responseLength)
{
    struct ipmi_ipmb_addr address;
    memset(&address, 0, sizeof address);
    address.addr_type = IPMI_IPMB_ADDR_TYPE;
    address.channel = 0;
    address.slave_addr = slaveAddress;
    address.lun = (unsigned char)(netFnLun & 0x03);
    return Exchange(handle, &address, sizeof address, netFnLun, command, requestData, requestLength, completionCode,
                    responseData, responseLength);
}
