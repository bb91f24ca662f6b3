// The image tool's options as data: names, value placeholder, what each does
// and the group it is shown in, so the usage text, the option check and the
// manual page tarvikimg(1) all read one list.
#pragma once
#include <cstddef>
#include <string>

struct TImageOption {
    const char* group;     // heading of the group, the same text for every row of it
    const char* name;      // "--fw-version"
    const char* shortName; // "-o", or nullptr
    const char* value;     // placeholder of the value, or nullptr for an option without one
    const char* text;      // what the option does
};

extern const TImageOption ImageOptionTable[];
extern const size_t ImageOptionCount;
// The lines after the options in the usage text and the manual page.
extern const char* const ImageOptionNotes;

// The row whose name or short name is the text, or nullptr.
const TImageOption* FindImageOption(const std::string& name);
// "usage: ..." then every group with its options, then the notes.
std::string FormatImageToolUsage();
