// Command-line options of the image tool, turned into a TImageLayout.
#pragma once
#include "TImageLayout.h"

#include <string>
#include <vector>

// false with a reason for an unknown option or a bad value.
[[nodiscard]] bool ParseImageOptions(const std::vector<std::string>& arguments, TImageLayout& layout, bool& helpWanted,
                                     std::string& error);
const char* ImageToolUsage();
