// The settings record: defaults, the number text parser and the setters'
// limits.
#include <gtest/gtest.h>

#include <string>

#include "base/TextValues.h"
#include "settings/TConfiguration.h"

TEST(ParseNumberText, DecimalAndHexadecimalDigitsOnly)
{
    const struct {
        const char* text;
        TResult expected;
        uint32_t value;
    } table[] = {
        {"0", rcSuccess, 0},
        {"19", rcSuccess, 19},
        {"0x13", rcSuccess, 19},
        {"0X1f", rcSuccess, 31},
        {"0x01", rcSuccess, 1},
        {"2147483647", rcSuccess, 2147483647u},
        {"2147483648", rcSuccess, 2147483647u},
        {"99999999999999999999", rcSuccess, 2147483647u},
        {"0xFFFFFFFFFF", rcSuccess, 2147483647u},
        {"", rcInvalidFormat, 0},
        {"0x", rcInvalidFormat, 0},
        {"1a", rcInvalidFormat, 0},
        {"-1", rcInvalidFormat, 0},
        {"+1", rcInvalidFormat, 0},
        {" 1", rcInvalidFormat, 0},
        {"0xg", rcInvalidFormat, 0},
    };
    for (const auto& row : table) {
        uint32_t value = 12345;
        EXPECT_EQ(ParseNumberText(row.text, &value), row.expected) << row.text;
        if (row.expected == rcSuccess) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
    uint32_t value = 0;
    EXPECT_EQ(ParseNumberText(nullptr, &value), rcFailed);
}

TEST(Configuration, DefaultsAndKeyTableEnd)
{
    TConfiguration configuration;
    const TKeyEntry* table = configuration.KeyTable();
    EXPECT_STREQ(table[keyPhaseOneWaitingTime].name, "PhaseOneWaitingTime");
    EXPECT_STREQ(table[keyCipherSuiteValue].name, "CipherSuiteValue");
    EXPECT_STREQ(table[keyCount].name, "");
    EXPECT_EQ(configuration.KeySlot(keyCipherSuiteValue), 255);
    EXPECT_EQ(configuration.KeySlot(keyFirmwareUpdateTimeoutValue), 3600);
    EXPECT_EQ(configuration.KeySlot(keyRequestDataLength), 180);
    EXPECT_EQ(configuration.KeySlot(keyTestFwImageFileHeader), 1);
    EXPECT_EQ(configuration.InterfaceKind(), 0u);
    EXPECT_STREQ(configuration.ScratchpadFilename(), "zarn_fw.bin");
    EXPECT_STREQ(configuration.InterfaceConfigFilePath(), "intf.ini");
    EXPECT_EQ(configuration.FindKey("QuietMode"), keyQuietMode);
    EXPECT_EQ(configuration.FindKey("quietmode"), -1);
    EXPECT_EQ(configuration.FindKey(""), -1);
}

TEST(Configuration, NumberSettersKeepTheirRanges)
{
    const struct {
        const char* what;
        const char* text;
        TResult expected;
        TKeyIndex key;
        uint16_t stored;
    } table[] = {
        {"cipher", "0x13", rcSuccess, keyCipherSuiteValue, 19},
        {"cipher", "20", rcOutOfRange, keyCipherSuiteValue, 255},
        {"cipher", "0x", rcInvalidFormat, keyCipherSuiteValue, 255},
        {"cipher", "1a", rcInvalidFormat, keyCipherSuiteValue, 255},
        {"retry", "255", rcSuccess, keyServerConnectionRetryCount, 255},
        {"retry", "300", rcOutOfRange, keyServerConnectionRetryCount, 5},
        {"image", "0x1F", rcSuccess, keyImageType, 31},
        {"image", "256", rcFailed, keyImageType, 0},
    };
    for (const auto& row : table) {
        TConfiguration configuration;
        TResult result = rcFailed;
        const std::string what = row.what;
        if (what == "cipher") result = configuration.SetCipherSuiteValue(row.text);
        else if (what == "retry") result = configuration.SetServerByteSetting(row.key, row.text);
        else result = configuration.SetImageType(row.text);
        EXPECT_EQ(result, row.expected) << row.what << " " << row.text;
        EXPECT_EQ(configuration.KeySlot(row.key), row.stored) << row.what << " " << row.text;
    }
}

TEST(Configuration, CommandVersionAcceptsOnlyOne)
{
    const struct {
        const char* text;
        TResult expected;
    } table[] = {{"1", rcSuccess},    {"0x1", rcSuccess},  {"0x01", rcSuccess},
                 {"0", rcOutOfRange}, {"2", rcOutOfRange}, {"one", rcInvalidFormat}};
    for (const auto& row : table) {
        TConfiguration configuration;
        EXPECT_EQ(configuration.SetCommandVersion(row.text), row.expected) << row.text;
        EXPECT_EQ(configuration.CommandVersionSet(), row.expected == rcSuccess) << row.text;
    }
}

TEST(Configuration, TextSettersRefuseLongValues)
{
    TConfiguration configuration;
    ASSERT_EQ(configuration.SetBMCUserName("admin"), rcSuccess);
    EXPECT_EQ(configuration.SetBMCUserName(std::string(40, 'u').c_str()), rcOutOfRange);
    EXPECT_STREQ(configuration.BMCUserName(), "");
    EXPECT_EQ(configuration.SetBMCPassword(std::string(39, 'p').c_str()), rcSuccess);
    EXPECT_EQ(configuration.SetBMCIP("10.0.0.1"), rcSuccess);
    EXPECT_EQ(configuration.SetBMCIP("10.0.0"), rcInvalidFormat);
    EXPECT_STREQ(configuration.BMCIP(), "10.0.0.1");
    EXPECT_EQ(configuration.SetBMCIP(std::string(60, '1').c_str()), rcOutOfRange);
    EXPECT_EQ(configuration.SetBMCIP(nullptr), rcInvalidFormat);
    EXPECT_EQ(configuration.SetConfigFilePath(std::string(256, 'c').c_str()), rcSuccess);
    EXPECT_EQ(configuration.SetConfigFilePath(std::string(257, 'c').c_str()), rcOutOfRange);
    EXPECT_EQ(configuration.SetScratchpadFilename(std::string(255, 's').c_str()), rcSuccess);
    EXPECT_EQ(configuration.SetScratchpadFilename(std::string(256, 's').c_str()), rcOutOfRange);
    EXPECT_EQ(configuration.SetScratchpadFilename(nullptr), rcFailed);
    EXPECT_EQ(std::string(configuration.ScratchpadFilename()), std::string(255, 's'));
}

TEST(Configuration, ScratchpadFilenameStaysInTheDisksTopFolder)
{
    struct TNameCase {
        const char* name;
        TResult expected;
    };
    const TNameCase cases[] = {
        {"fw.bin", rcSuccess},           {"..fw.bin", rcSuccess},      {"fw..bin", rcSuccess},
        {"sub/fw.bin", rcInvalidFormat}, {"/fw.bin", rcInvalidFormat}, {"sub\\fw.bin", rcInvalidFormat},
        {"c:fw.bin", rcInvalidFormat},   {".", rcInvalidFormat},       {"..", rcInvalidFormat},
    };
    for (const TNameCase& row : cases) {
        TConfiguration configuration;
        ASSERT_EQ(configuration.SetScratchpadFilename("kept.bin"), rcSuccess);
        EXPECT_EQ(configuration.SetScratchpadFilename(row.name), row.expected) << row.name;
        EXPECT_STREQ(configuration.ScratchpadFilename(), row.expected == rcSuccess ? row.name : "kept.bin") << row.name;
    }
}
