// Writing a small file so that a reader sees either the old one or the whole
// new one, never a part: a temporary file beside it, renamed over it. The
// file may hold what only its owner should read, so it is the owner's only.
#pragma once
#include <string>

enum class TReplaceOutcome { replaced, notRegularFile, failed };

// Writes the text to a new file in the target's folder (owner read and write
// only where the platform has modes), commits it and puts it in place of the
// path. Only a regular file or nothing may stand at the path: a FIFO, a
// device, a socket, a folder or a symbolic link is left as it is
// (notRegularFile). failed when any step fails; the temporary file is then
// removed.
[[nodiscard]] TReplaceOutcome ReplaceFileAtomically(const char* path, const std::string& text);

// The value of an environment variable; empty when it is not set.
std::string EnvironmentText(const char* name);
