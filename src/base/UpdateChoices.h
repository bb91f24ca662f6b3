// The choices that decide what an update run does: the update type and the
// update policy. The settings record holds them; the update procedures and
// the version check act on them.
#pragma once
#include <cstdint>

enum TUpdateType : int32_t { UpdateUsb = 0, UpdateRemote = 1, UpdateKcs = 2 };

// "remote", "kcs", and "usb" for every other value.
inline const char* UpdateTypeName(int32_t type)
{
    switch (type) {
    case UpdateRemote: return "remote";
    case UpdateKcs: return "kcs";
    default: return "usb";
    }
}

enum TUpdatePolicy : int32_t {
    PolicyNormal = 0,
    PolicyForce = 1,
    PolicyDowngradeOnly = 2,
    PolicyQuiet = 3,
};
