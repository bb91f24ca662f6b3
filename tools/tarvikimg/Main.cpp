// tarvikimg: writes firmware image files for tests, the demo and users who
// want to try the program: every header field settable, correct CRC-32s by
// default, and options to damage any of them.
#include "ImageBuilder.h"
#include "ImageOptions.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    TImageLayout layout;
    bool helpWanted = false;
    std::string error;
    if (!ParseImageOptions(arguments, layout, helpWanted, error)) {
        std::fprintf(stderr, "tarvikimg: %s\n%s", error.c_str(), ImageToolUsage());
        return 2;
    }
    if (helpWanted) {
        std::printf("%s", ImageToolUsage());
        return 0;
    }
    std::vector<uint8_t> image;
    if (!BuildImage(layout, image, error)) {
        std::fprintf(stderr, "tarvikimg: %s\n", error.c_str());
        return 1;
    }
    std::ofstream file(layout.outputPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    file.close();
    if (!file) {
        std::fprintf(stderr, "tarvikimg: cannot write %s\n", layout.outputPath.c_str());
        return 1;
    }
    if (layout.print) std::printf("%s", DescribeImage(image).c_str());
    return 0;
}
