// Byte order for the program's layers: the common library's helpers, which
// the libraries and the simulator share, reached through base/ only.
#pragma once
#include "common/ByteOrder.h"
