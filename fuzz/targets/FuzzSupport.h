// What the fuzz targets share: a reader over the fuzz input, the process-wide
// objects of one run with the console captured, a private working folder,
// and the check that stops the fuzzer with a report when an invariant breaks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Clock.h"
#include "support/CapturedConsole.h"
#include "support/ProcessObjects.h"

// Ends the process with the reason on standard error; libFuzzer keeps the
// input that got there.
void FuzzRequire(bool condition, const char* what);

// Takes the fuzz input apart from the front.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return position >= size; }
    uint8_t Byte();
    uint16_t Word();
    // Up to the next separator byte (dropped) or the end; at most limit bytes.
    std::string TextUntil(uint8_t separator, size_t limit);
    std::string Rest();

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

// The process-wide objects with an empty file list (as the tests set them
// up), a captured console and the virtual clock, for one run.
class TFuzzObjects {
public:
    TFuzzObjects();
    ~TFuzzObjects();
    TFuzzObjects(const TFuzzObjects&) = delete;
    TFuzzObjects& operator=(const TFuzzObjects&) = delete;

    std::string Output() const { return console.Output(); }
    std::string Error() const { return console.Error(); }

private:
    TVirtualClock clock;
    TCapturedConsole console;
    TProcessObjects objects;
};

// A folder of its own for the process (made once, emptied for every run),
// whose parent holds no transport libraries.
const std::string& FuzzFolder();
void EmptyFuzzFolder();
// Every byte of every file in the fuzz folder, one after the other.
std::string FuzzFolderContents();
void WriteFuzzFile(const std::string& path, const std::string& bytes);

// A secret the fuzz targets place into runs: a marker nothing else can make
// (inputs lose the marker's first letter), then letters from the input.
std::string MakeSecret(TFuzzInput& input);
std::string WithoutSecretMarker(std::string text);
bool ShowsSecret(const std::string& text);
