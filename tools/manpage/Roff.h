// Small roff helpers shared by the manual pages the build writes: text made
// safe for roff, and the trimming of help-table rows.
#pragma once
#include <string>

// Backslashes and dashes written out, no line starting with a control
// character.
std::string Roff(const std::string& text);
std::string TrimBlanks(const std::string& text);
// ".TH" with the page name, section 1, the date and the source line.
void PrintPageTitle(const char* name, const char* date, const char* version);
