// Where the running program stands, for what it loads from beside itself.
// The working folder is never among these: whoever starts the program picks
// it, and a library planted there would run with the program's rights.
#pragma once
#include <string>
#include <vector>

// Keeps the program's own name as it was started (argv[0]), the last way
// to its folder where the system cannot name the program file.
void NoteProgramInvocation(const char* argumentZero);

// The folders to look in beside the program, in order. Linux: the folder
// of /proc/self/exe (links resolved); where that cannot be read, the folder
// the program was installed to (by this build's install, then by the
// package), then argv[0]'s folder when it holds a slash. Windows: the folder of the program's module. Empty when none
// is known.
std::vector<std::string> ProgramFolders();

// A host that runs the program's code inside another executable (a test)
// names the folder that stands for the program's; "" goes back to the above.
void SetProgramFolderOverride(const std::string& folder);
