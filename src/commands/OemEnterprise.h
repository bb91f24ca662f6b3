// The IANA enterprise number that the BMC firmware expects first in every
// network function 0x2E request. The build sets it from the CMake cache
// variable TARVIK_OEM_ENTERPRISE_NUMBER, so another firmware needs no change
// of the sources.
#pragma once
#include <cstdint>

#ifndef TARVIK_OEM_ENTERPRISE_NUMBER
#error "TARVIK_OEM_ENTERPRISE_NUMBER comes from the build (CMake cache variable of the same name)"
#endif

const uint32_t OemEnterpriseNumber = TARVIK_OEM_ENTERPRISE_NUMBER;
