// Roff text and the page title line of the manual pages.
#include "Roff.h"

#include <cctype>
#include <cstdio>

std::string Roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \n");
    return text.substr(first, last - first + 1);
}

void PrintPageTitle(const char* name, const char* date, const char* version)
{
    std::string upper;
    for (const char* c = name; *c; ++c) upper += static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    printf(".TH %s 1 \"%s\" \"tarvikw32 %s\" \"User Commands\"\n", upper.c_str(), date, version);
}
