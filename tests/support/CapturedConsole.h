// Points the program's console streams at temporary files for the life of
// the object, so a unit test can read exactly what was printed where.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

class TTemporaryFolder;

class TCapturedConsole {
public:
    explicit TCapturedConsole(const std::string& input = "");
    ~TCapturedConsole();
    TCapturedConsole(const TCapturedConsole&) = delete;
    TCapturedConsole& operator=(const TCapturedConsole&) = delete;

    std::string Output() const;
    std::string Error() const;
    // Forgets what was captured so far.
    void Clear();

private:
    std::unique_ptr<TTemporaryFolder> folder;
    FILE* output;
    FILE* error;
    FILE* input;
};
