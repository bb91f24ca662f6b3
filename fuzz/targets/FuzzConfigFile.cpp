// Fuzz target: the configuration file reader and the settings dump. The
// file holds a password line and a URI line with a password, padded so that
// the reader's pieces may cut them anywhere; no output may show either.
#include <cstring>

#include "FuzzSupport.h"
#include "FuzzTargets.h"
#include "cmdline/ConfigFile.h"
#include "cmdline/SettingsDump.h"
#include "image/TFirmwareImage.h"
#include "output/TMessenger.h"
#include "settings/TConfiguration.h"

namespace {

// "Key = value" with blanks of the input's choosing before, inside or after.
std::string SecretLine(const char* key, const std::string& value, uint8_t where, size_t padding)
{
    const std::string blanks(padding, where & 0x10 ? '\t' : ' ');
    switch (where % 4) {
    case 0: return blanks + key + " = " + value;
    case 1: return std::string(key) + blanks + "= " + value;
    case 2: return std::string(key) + " =" + blanks + value;
    default: return std::string(key) + " = " + value + blanks + "# comment";
    }
}

void CheckTexts()
{
    FuzzRequire(strnlen(gConfiguration->RemoteUri().Uri, sizeof gConfiguration->RemoteUri().Uri) <
                    sizeof gConfiguration->RemoteUri().Uri,
                "the URI stays terminated within its field");
    FuzzRequire(gConfiguration->RemoteUri().UriLength <= static_cast<int32_t>(TConfiguration::MaxUriLength),
                "the URI length stays within its field");
    FuzzRequire(strlen(gConfiguration->BMCPassword()) < 40, "a password of 40 characters or more is refused");
    FuzzRequire(strlen(gMessenger->GetLogFileName()) <= 255, "the log file name stays within 255 characters");
    const TImageFileList* files = gFirmwareImage->GetFileList();
    FuzzRequire(files && files->count <= 1 && (files->count == 0 || files->names[0].size() <= 255),
                "one image file name of at most 255 characters");
}

} // namespace

int FuzzConfigFile(const uint8_t* data, size_t size)
{
    TFuzzInput input(data, size);
    const uint8_t where = input.Byte();
    const size_t padding = input.Word() % 1200;
    const uint8_t lineIndex = input.Byte();
    const std::string password = MakeSecret(input);
    const std::string uriPassword = MakeSecret(input);
    const std::string text = WithoutSecretMarker(input.Rest());

    // The secret lines go in before the line the input chose.
    std::string file;
    size_t line = 0;
    size_t start = 0;
    bool placed = false;
    const std::string secrets =
        SecretLine("BMCPassword", password, where, padding) + "\n" +
        SecretLine("RemoteFirmwareImageFilePath", "ftp://bob:" + uriPassword + "@10.0.0.1/f.bin",
                   static_cast<uint8_t>(where >> 2), padding) +
        "\n";
    while (start <= text.size()) {
        if (line == lineIndex) {
            file += secrets;
            placed = true;
        }
        const size_t end = text.find('\n', start);
        file += text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        if (end == std::string::npos) break;
        start = end + 1;
        ++line;
    }
    if (!placed) file += "\n" + secrets;

    EmptyFuzzFolder();
    const std::string path = FuzzFolder() + "/fuzz.cfg";
    WriteFuzzFile(path, file);
    TFuzzObjects objects;
    FuzzRequire(gConfiguration->SetConfigFilePath(path.c_str()) == rcSuccess, "the path is accepted");
    gConfiguration->SetConfigFileGiven(1);
    gMessenger->SetMode(where & 0x80 ? modeDebug : modeNormal);
    const TResult result = ReadConfigFile();
    FuzzRequire(result == rcSuccess || result == rcFailed || result == rcConfigFileError,
                "the reader ends with 0, 1 or 5");
    CheckTexts();
    // A refused value stops the run before the dump, as in the main flow.
    if (result != rcConfigFileError) PrintSettings(gConfiguration->KeyTable());
    FuzzRequire(!ShowsSecret(objects.Output()) && !ShowsSecret(objects.Error()), "no password reaches the console");
    return 0;
}
