// The manual page tarvikw32(1), written from the program's own tables: the
// help text, the result table and the configuration key table.
#pragma once

// false when a table the page is made from is incomplete.
[[nodiscard]] bool PrintProgramPage(const char* date, const char* version);
