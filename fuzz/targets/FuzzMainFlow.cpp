// Fuzz target: the whole main flow. The input gives a tarvik.cfg and the
// arguments; a -P password and a -uri password are placed among them. The
// run happens in a private folder (arguments naming other folders are
// dropped, so nothing outside it is written), and afterwards no console
// stream, no file of the folder and no process argument may show a secret.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "frame/MainFlow.h"
#include "platform/Console.h"

#include <unistd.h>

namespace {

const size_t MaximumArguments = 24;

// Runs the flow from the fuzz folder, as a user would start it there.
uint32_t RunFromFuzzFolder(std::vector<std::string>& words)
{
    char previous[4096];
    FuzzRequire(getcwd(previous, sizeof previous) != nullptr, "the working folder is known");
    FuzzRequire(chdir(FuzzFolder().c_str()) == 0, "the fuzz folder can be entered");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    argv.push_back(nullptr);
    const uint32_t result = RunMainFlow(static_cast<int>(words.size()), argv.data());
    FuzzRequire(chdir(previous) == 0, "the working folder can be entered again");
    return result;
}

} // namespace

int FuzzMainFlow(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    const uint8_t passwordAt = input.Byte();
    const uint8_t uriAt = input.Byte();
    const std::string password = MakeSecret(input);
    const std::string uriPassword = MakeSecret(input);
    const std::string config = WithoutSecretMarker(input.TextUntil(0xFF, 4096));

    std::vector<std::string> words = {"tarvikw32"};
    while (!input.Empty() && words.size() < MaximumArguments) {
        const std::string word = WithoutSecretMarker(input.TextUntil(0, 600));
        if (word.find('/') != std::string::npos || word.find('\\') != std::string::npos) continue;
        words.push_back(word);
    }
    words.insert(words.begin() + 1 + passwordAt % words.size(), "-P=" + password);
    words.insert(words.begin() + 1 + uriAt % words.size(), "-uri=ftp://bob:" + uriPassword + "@10.0.0.1/f.bin");

    EmptyFuzzFolder();
    if (!config.empty()) WriteFuzzFile(FuzzFolder() + "/tarvik.cfg", config);
    std::string output;
    std::string error;
    uint32_t result = 0;
    {
        TCapturedConsole console;
        TVirtualClock clock;
        SetPlatformClock(&clock);
        result = RunFromFuzzFolder(words);
        SetPlatformClock(nullptr);
        output = console.Output();
        error = console.Error();
    }
    FuzzRequire((result & 0xFFu) <= 65 && (result & ~0x3FFu) == 0, "the result is a base code and its flags");
    FuzzRequire(!ShowsSecret(output) && !ShowsSecret(error), "no secret reaches the console");
    FuzzRequire(!ShowsSecret(FuzzFolderContents()), "no secret reaches a file (the log)");
    for (const std::string& word : words) {
        FuzzRequire(!ShowsSecret(word.c_str()), "no secret stays readable in the process arguments");
    }
    return 0;
}
