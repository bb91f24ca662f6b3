// A JSON object of one level, built key by key: enough for a record that
// scripts read, without a library. Keys are the program's own texts; string
// values are escaped as JSON requires.
#pragma once
#include <cstdint>
#include <string>

class TFlatJsonObject {
public:
    void AddText(const char* key, const std::string& value);
    void AddNull(const char* key);
    void AddUnsigned(const char* key, uint64_t value);
    // Seconds with three decimals.
    void AddMilliseconds(const char* key, uint64_t milliseconds);
    void AddBoolean(const char* key, bool value);
    // The object as one line, ended by a line feed.
    std::string Text() const;

private:
    void AddRaw(const char* key, const std::string& value);
    std::string members;
};

// The text as a JSON string literal, quotes included: '"' and '\' escaped,
// control bytes (below 0x20, and 0x7F) as \u00XX.
std::string JsonStringLiteral(const std::string& text);
