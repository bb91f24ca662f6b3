// The program's clock and sleep. The clock itself lives in the common
// library, which the simulator and the libraries share; inside the program
// every wait and time reading reaches it through the platform layer only.
#pragma once
#include "common/Clock.h"
