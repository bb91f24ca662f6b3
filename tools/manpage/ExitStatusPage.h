// The EXIT STATUS section of tarvikw32(1): every code of the program's
// result table with its message and when a run ends with it.
#pragma once

// false when a code of the result table has no meaning written here, so a
// new code cannot reach the page undocumented.
[[nodiscard]] bool PrintExitStatus();
