// The interface kinds a request can leave the program by. The settings hold
// the chosen one; the transport and the commands act on it.
#pragma once
#include <cstdint>

enum TInterfaceKind : uint32_t {
    interfaceKcsDefault = 0,
    interfaceRmcp = 1,
    interfaceRmcpPlus = 2,
    interfaceKcsIo = 3,
    interfaceKcsGeneric = 4,
    interfaceKcsMaker = 5,  // "qeltipmi"
    interfaceKcsSystem = 6, // "msipmi"
};

// The KCS family: every kind that reaches the BMC through the host's KCS
// interface, whichever driver carries it.
inline bool IsKcsFamily(uint32_t kind)
{
    return kind == interfaceKcsDefault || kind == interfaceKcsGeneric || kind == interfaceKcsMaker ||
           kind == interfaceKcsSystem;
}

// The kinds that reach the BMC over the network.
inline bool IsNetworkInterface(uint32_t kind)
{
    return kind == interfaceRmcp || kind == interfaceRmcpPlus;
}
