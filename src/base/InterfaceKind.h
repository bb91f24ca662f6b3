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
    interfaceKcsMaker = 5,   // "qeltipmi"
    interfaceKcsSystem = 6,  // "msipmi"
};
