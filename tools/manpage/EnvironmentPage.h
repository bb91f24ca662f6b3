// The ENVIRONMENT section of tarvikw32(1): every variable the program and
// its transport libraries read, as a table.
#pragma once

void PrintEnvironment();
