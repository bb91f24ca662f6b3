// The shared pieces of the fuzz targets.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Turns raw fuzz bytes into typed values, keeps one private folder per process and tells whether a
// planted secret leaked. The reader moves one position forward through the input, so the order of
// reads decides what each byte means. Secrets and leak checks share this marker, so other input
// text must lose its first letter before use.
const char* const SecretMarker = "Qx7";

// The fuzz folder's parent, taken away when the process ends.
std::string& FuzzFolderParent()
{
    static std::string parent;
    return parent;
}

void RemoveFuzzFolder()
{
    std::error_code failure;
    if (!FuzzFolderParent().empty()) std::filesystem::remove_all(FuzzFolderParent(), failure);
}

} // namespace

void FuzzRequire(bool condition, const char* what)
{
    if (condition) return;
    fprintf(stderr, "fuzz invariant broken: %s\n", what);
    // Handlers registered with atexit do not run on abort, so the fuzz folder stays on disk.
    abort();
}

uint8_t TFuzzInput::Byte()
{
    // Past the end this yields 0 without moving, so loops must test Empty() to stop.
    return position < size ? data[position++] : 0;
}

uint16_t TFuzzInput::Word()
{
    // Read in its own statement because the operands of | have no fixed order; bytes 0x12, 0x34
    // give 0x1234.
    const uint16_t high = Byte();
    return static_cast<uint16_t>((high << 8) | Byte());
}

std::string TFuzzInput::TextUntil(uint8_t separator, size_t limit)
{
    std::string text;
    // Stopping at the limit leaves the separator unread: with limit 3, "abc" and a separator give
    // "abc", then an empty text.
    while (position < size && text.size() < limit) {
        const uint8_t byte = data[position++];
        if (byte == separator) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

std::string TFuzzInput::Rest()
{
    std::string text(reinterpret_cast<const char*>(data) + position, size - position);
    position = size;
    return text;
}

TFuzzObjects::TFuzzObjects()
{
    SetPlatformClock(&clock);
    FuzzRequire(objects.ok, "the process-wide objects can be created");
}

TFuzzObjects::~TFuzzObjects()
{
    // Runs before the members are destroyed, so the platform never keeps a pointer to a dead
    // clock.
    SetPlatformClock(nullptr);
}

const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        // A writable array, since mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/tarvik-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        FuzzRequire(made != nullptr, "a fuzz folder can be made");
        FuzzFolderParent() = made;
        const std::string run = std::string(made) + "/run";
        std::filesystem::create_directory(run);
        // Registered after the parent string is constructed, so the handler runs before that
        // string is destroyed.
        std::atexit(RemoveFuzzFolder);
        return run;
    }();
    return folder;
}

void EmptyFuzzFolder()
{
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator(FuzzFolder(), failure)) {
        std::filesystem::remove_all(entry.path(), failure);
    }
}

std::string FuzzFolderContents()
{
    std::string contents;
    std::error_code failure;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FuzzFolder(), failure)) {
        if (!entry.is_regular_file(failure)) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        contents.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return contents;
}

void WriteFuzzFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    FuzzRequire(file != nullptr, "a fuzz file can be written");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::string MakeSecret(TFuzzInput& input)
{
    std::string secret = SecretMarker;
    // Gives 1 to 30 letters: byte 29 gives 30, byte 30 gives 1.
    const size_t length = 1 + input.Byte() % 30;
    for (size_t index = 0; index < length; ++index) secret.push_back(static_cast<char>('a' + input.Byte() % 26));
    return secret;
}

std::string WithoutSecretMarker(std::string text)
{
    for (char& character : text) {
        if (character == SecretMarker[0]) character = 'q';
    }
    return text;
}

bool ShowsSecret(const std::string& text)
{
    return text.find(SecretMarker) != std::string::npos;
}
