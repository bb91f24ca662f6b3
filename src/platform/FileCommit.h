// Writing a file that another machine reads from the raw blocks of the disk:
// opening it without following links, and committing its data and the
// filesystem's own records to the device.
#pragma once
#include <cstdio>

// Creates or empties the file for binary writing. An existing symbolic link
// is refused, never followed. nullptr on failure.
FILE* OpenFileForReplace(const char* path);
// Writes the operating system's cached data of the file (and of its
// filesystem) to the device; false on failure.
bool CommitFileToDisk(FILE* file);
