// Parsing of the kernel's and udev's text records that the disk search reads:
// mount table lines, udev database records and the escapes both use. Plain
// text work, kept apart from the file reading so tests can feed it lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TMountLine {
    std::string device;     // MAJ:MIN
    std::string root;       // the folder of the filesystem that is mounted
    std::string mountPoint; // escapes decoded
};

// One line of a mountinfo file; false when it has too few fields.
bool ParseMountLine(const std::string& line, TMountLine& mount);
// \NNN (three octal digits) as the byte it stands for.
std::string DecodeOctalEscapes(const std::string& text);
// \xNN (two hexadecimal digits) as the byte it stands for.
std::string DecodeHexEscapes(const std::string& text);
// The value of "E:<key>=" in a udev record's lines; false when absent.
bool FindUdevProperty(const std::vector<std::string>& lines, const std::string& key, std::string& value);
// Blanks at both ends removed, inner blanks as '_'.
std::string TrimAndJoin(const std::string& text);
// Decimal digits only, at least one, and no more than 64 bits hold; false
// otherwise (a 30-digit size is no size), never an exception.
bool ParseDecimalNumber(const std::string& text, uint64_t& value);
// The record's text as lines, without their line ends.
std::vector<std::string> SplitLines(const std::string& text);
