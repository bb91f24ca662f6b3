// Text that comes from outside the program (disk labels, mount points,
// device names, URIs, library reasons) made safe to print: a console or a
// log must never receive control bytes or escape sequences it would act on.
#pragma once
#include <string>

// Every byte below 0x20, 0x7F and every byte of 0x80 or more as "\xNN";
// a backslash itself as "\\" so the result reads back unambiguously.
std::string EscapeOutsideText(const std::string& text);

// A path or device identifier: the same, but its backslash separators stay
// single, as the operator knows them (E:\zarn_fw.bin, USBSTOR\DISK&...).
std::string EscapeOutsidePath(const std::string& text);
