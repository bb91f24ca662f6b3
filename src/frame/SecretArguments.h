// The run's own copy of its argument vector. The copy is taken and the
// secrets in the process's vector are hidden before anything else runs, so
// no early stop and no long wait leaves a password readable in a listing.
#pragma once
#include <string>
#include <vector>

class TSecretArguments {
public:
    // Copies the arguments, then overwrites the -P value and the password of
    // a -uri value in the process's vector.
    TSecretArguments(int argumentCount, char** arguments);
    // The copies are wiped, secrets or not: the run has ended with them.
    ~TSecretArguments();
    TSecretArguments(const TSecretArguments&) = delete;
    TSecretArguments& operator=(const TSecretArguments&) = delete;

    int Count() const { return static_cast<int>(texts.size()); }
    char** Vector() { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<char*> pointers;
};
