// What the scratchpad search and copy show of the machine's own texts:
// labels, mount points, drive and device names, device identifiers. Any of
// them can hold bytes a terminal would act on, so none is shown raw.
#pragma once
#include <string>

// A label or name: every byte a terminal could act on as \xNN.
std::string ShownName(const std::string& text);
// A path or device identifier: the same, but its backslash separators stay
// single, as the operator knows them (E:\zarn_fw.bin, USBSTOR\DISK&...).
std::string ShownPath(const std::string& text);
