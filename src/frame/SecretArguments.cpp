// Copying the argument vector and concealing the secrets in the original.
#include "frame/SecretArguments.h"

#include <cstring>

#include "output/TMessenger.h"
#include "platform/ProcessArguments.h"
#include "platform/SecretWipe.h"

namespace {

const char* const PasswordPrefix = "-P=";
const char* const UriPrefix = "-uri=";

bool HasPrefix(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

void ConcealSecrets(char* argument)
{
    if (HasPrefix(argument, PasswordPrefix)) {
        ConcealArgumentText(argument + strlen(PasswordPrefix));
        return;
    }
    if (!HasPrefix(argument, UriPrefix)) return;
    char* uri = argument + strlen(UriPrefix);
    size_t start = 0;
    size_t length = 0;
    if (!FindUriPassword(uri, &start, &length) || length == 0) return;
    // Only the password goes: the rest of the argument stays as typed.
    ConcealArgumentCharacters(uri + start, length);
}

} // namespace

TSecretArguments::TSecretArguments(int argumentCount, char** arguments)
{
    for (int index = 0; index < argumentCount; ++index) {
        texts.emplace_back(arguments && arguments[index] ? arguments[index] : "");
    }
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr); // the vector ends as main's does
    for (int index = 1; index < argumentCount; ++index) {
        if (arguments && arguments[index]) ConcealSecrets(arguments[index]);
    }
}

TSecretArguments::~TSecretArguments()
{
    for (std::string& text : texts) WipeString(text);
}
