// The flat JSON object: string values escaped as JSON requires, so a reader
// gets back exactly the bytes that were written.
#include <gtest/gtest.h>

#include <string>

#include "base/FlatJson.h"

TEST(FlatJson, StringsAreEscapedAsJsonRequires)
{
    struct TCase {
        std::string text;
        const char* literal;
    };
    const TCase cases[] = {
        {"plain 1.2.3", "\"plain 1.2.3\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\fw.bin", "\"C:\\\\dir\\\\fw.bin\""},
        {"line\nnext\r\tend", "\"line\\u000Anext\\u000D\\u0009end\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
        {"\x1b[2J\x7f", "\"\\u001B[2J\\u007F\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const TCase& test : cases) EXPECT_EQ(JsonStringLiteral(test.text), test.literal) << test.text;
}

TEST(FlatJson, MembersInOrderOnOneLine)
{
    TFlatJsonObject object;
    object.AddUnsigned("result", 4294967295u);
    object.AddText("text", "a\"b");
    object.AddNull("address");
    object.AddMilliseconds("duration_s", 12005);
    object.AddMilliseconds("short", 7);
    object.AddBoolean("flashed", true);
    EXPECT_EQ(object.Text(), "{\"result\": 4294967295, \"text\": \"a\\\"b\", \"address\": null, "
                             "\"duration_s\": 12.005, \"short\": 0.007, \"flashed\": true}\n");
}
