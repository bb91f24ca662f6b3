// Option parsing of the image tool.
#include "ImageOptions.h"

#include "ImageOptionTable.h"
#include "TextParsing.h"

using namespace toolstext;

namespace {

template <typename T>
bool ParseInto(const std::string& text, T& field, uint64_t maximum, int base = 0)
{
    uint64_t value = 0;
    if (!ParseUnsigned(text, maximum, value, base)) return false;
    field = static_cast<T>(value);
    return true;
}

bool ParseFirmwareVersion(const std::string& text, TImageLayout& layout)
{
    const auto parts = Split(text, '.');
    return parts.size() == 3 && ParseInto(parts[0], layout.fwMajor, 0xFF, 10) &&
           ParseInto(parts[1], layout.fwMinor, 0xFF, 10) && ParseInto(parts[2], layout.fwRevision, 0xFFFF, 10);
}

// "A.B.C" or "A.B.C.D", hexadecimal numbers.
bool ParseBootBytes(const std::string& text, std::array<uint8_t, 4>& bytes)
{
    const auto parts = Split(text, '.');
    if (parts.size() != 3 && parts.size() != 4) return false;
    bytes = {};
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!ParseInto(parts[i], bytes[i], 0xFF, 16)) return false;
    }
    return true;
}

bool ParseBootVersion(const std::string& text, TImageLayout& layout)
{
    const auto parts = Split(text, '/');
    return parts.size() == 2 && ParseBootBytes(parts[0], layout.bootMajor) &&
           ParseBootBytes(parts[1], layout.bootMinor);
}

bool ParseBoard(const std::string& text, TImageLayout& layout)
{
    if (text.size() > 4) return false;
    layout.boardType = {};
    for (size_t i = 0; i < text.size(); ++i) layout.boardType[i] = static_cast<uint8_t>(text[i]);
    return true;
}

// file=PATH | size=N[,pattern=N][,seed=N]
bool ParsePartition(const std::string& text, TImageLayout& layout)
{
    TPartitionLayout partition;
    partition.seed = static_cast<uint32_t>(layout.partitions.size() + 1);
    bool sized = false;
    for (const auto& item : Split(text, ',')) {
        const size_t equals = item.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = item.substr(0, equals);
        const std::string value = item.substr(equals + 1);
        uint8_t pattern = 0;
        bool ok = true;
        if (key == "file") {
            partition.file = value;
            ok = !value.empty();
        } else if (key == "size") {
            ok = ParseInto(value, partition.size, 0xFFFFFFFFu);
            sized = true;
        } else if (key == "pattern") {
            ok = ParseInto(value, pattern, 0xFF);
            partition.pattern = pattern;
        } else if (key == "seed") {
            ok = ParseInto(value, partition.seed, 0xFFFFFFFFu);
        } else {
            ok = false;
        }
        if (!ok) return false;
    }
    if (partition.file.empty() == !sized) // exactly one of file and size
        return false;
    layout.partitions.push_back(partition);
    return true;
}

// I=N with I counted from 1.
bool ParseEntryOverride(const std::string& text, std::vector<TEntryOverride>& list)
{
    const auto parts = Split(text, '=');
    TEntryOverride item;
    if (parts.size() != 2 || !ParseInto(parts[0], item.partition, 40, 10) || item.partition == 0 ||
        !ParseInto(parts[1], item.value, 0xFFFFFFFFu))
        return false;
    list.push_back(item);
    return true;
}

template <typename T>
bool ParseOptional(const std::string& text, std::optional<T>& field, uint64_t maximum)
{
    T value{};
    if (!ParseInto(text, value, maximum)) return false;
    field = value;
    return true;
}

bool ApplyValueOption(const std::string& option, const std::string& value, TImageLayout& layout)
{
    size_t partition = 0;
    uint32_t offset = 0;
    if (option == "-o" || option == "--output") {
        layout.outputPath = value;
        return !value.empty();
    }
    if (option == "--fw-version") return ParseFirmwareVersion(value, layout);
    if (option == "--boot-version") return ParseBootVersion(value, layout);
    if (option == "--board") return ParseBoard(value, layout);
    if (option == "--image-type") return ParseInto(value, layout.imageType, 0xFF);
    if (option == "--header-version") return ParseInto(value, layout.headerVersion, 0xFF);
    if (option == "--reserved-byte") return ParseInto(value, layout.reservedByte, 0xFF);
    if (option == "--reserved-word") return ParseInto(value, layout.reservedWord, 0xFFFFFFFFu);
    if (option == "--partition") return ParsePartition(value, layout);
    if (option == "--partition-count") return ParseOptional(value, layout.partitionCount, 0xFF);
    if (option == "--total-size") return ParseOptional(value, layout.totalImageSize, 0xFFFFFFFFu);
    if (option == "--header-crc") return ParseOptional(value, layout.headerCrc, 0xFFFFFFFFu);
    if (option == "--partition-offset") return ParseEntryOverride(value, layout.offsetOverrides);
    if (option == "--partition-size") return ParseEntryOverride(value, layout.sizeOverrides);
    if (option == "--partition-crc") return ParseEntryOverride(value, layout.crcOverrides);
    if (option == "--bad-partition-crc") {
        if (!ParseInto(value, partition, 40, 10) || partition == 0) return false;
        layout.badPartitionCrcs.push_back(partition);
        return true;
    }
    if (option == "--flip-byte") {
        if (!ParseInto(value, offset, 0xFFFFFFFFu)) return false;
        layout.flippedBytes.push_back(offset);
        return true;
    }
    if (option == "--append") return ParseInto(value, layout.appendBytes, 0xFFFFFFFFu);
    if (option == "--truncate") return ParseOptional(value, layout.truncateTo, 0xFFFFFFFFu);
    return false;
}

bool IsValueOption(const std::string& option)
{
    const TImageOption* known = FindImageOption(option);
    return known && known->value;
}

} // namespace

bool ParseImageOptions(const std::vector<std::string>& arguments, TImageLayout& layout, bool& helpWanted,
                       std::string& error)
{
    helpWanted = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "-h" || option == "--help") {
            helpWanted = true;
            return true;
        }
        if (option == "--bad-header-crc") {
            layout.badHeaderCrc = true;
            continue;
        }
        if (option == "--print") {
            layout.print = true;
            continue;
        }
        if (!IsValueOption(option)) {
            error = "unknown option " + option;
            return false;
        }
        if (i + 1 >= arguments.size()) {
            error = option + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (!ApplyValueOption(option, value, layout)) {
            error = "bad value for " + option + ": " + value;
            return false;
        }
    }
    if (layout.outputPath.empty()) {
        error = "no output file (-o FILE)";
        return false;
    }
    if (layout.partitions.empty()) layout.partitions.push_back(TPartitionLayout{"", 4096, std::nullopt, 1});
    return true;
}

const char* ImageToolUsage()
{
    static const std::string usage = FormatImageToolUsage();
    return usage.c_str();
}
