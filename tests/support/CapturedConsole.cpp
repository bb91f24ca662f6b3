// Console capture through temporary files.
#include "support/CapturedConsole.h"

#include <unistd.h>

#include "platform/Console.h"
#include "support/TestFiles.h"

namespace {

// Keeps three files in one temporary folder and passes them to the program as its console streams
// for as long as the object lives. Output and Error read a whole file back without using it up,
// while Clear empties both, so the next read holds just what was printed since.
std::string ReadAll(FILE* stream)
{
    fflush(stream);
    const long end = ftell(stream);
    std::string text(static_cast<size_t>(end > 0 ? end : 0), '\0');
    rewind(stream);
    if (!text.empty()) {
        size_t ignored = fread(&text[0], 1, text.size(), stream);
        (void)ignored;
    }
    // Back to the end, so that the program's next write appends and the next ftell again gives the
    // full length.
    fseek(stream, 0, SEEK_END);
    return text;
}

void Truncate(FILE* stream)
{
    fflush(stream);
    if (ftruncate(fileno(stream), 0) != 0) return;
    // ftruncate leaves the position alone; without this the next write would land at the old
    // offset, after a gap of zero bytes.
    rewind(stream);
}

} // namespace

// Files of the test's own temporary folder: the C runtime's tmpfile() of
// Windows wants the drive's root folder.
TCapturedConsole::TCapturedConsole(const std::string& inputText)
    : folder(std::make_unique<TTemporaryFolder>()), output(fopen(folder->File("output").c_str(), "w+b")),
      error(fopen(folder->File("error").c_str(), "w+b")), input(fopen(folder->File("input").c_str(), "w+b"))
{
    fputs(inputText.c_str(), input);
    rewind(input);
    SetConsoleStreams({output, error, input});
}

TCapturedConsole::~TCapturedConsole()
{
    RestoreConsoleStreams();
    fclose(output);
    fclose(error);
    fclose(input);
}

std::string TCapturedConsole::Output() const
{
    return ReadAll(output);
}

std::string TCapturedConsole::Error() const
{
    return ReadAll(error);
}

void TCapturedConsole::Clear()
{
    Truncate(output);
    Truncate(error);
}
