// The common entry of the local update types: the BMC's update time-out
// value, and the image and permission checks that end an entry before any
// update command is sent.
#include <gtest/gtest.h>

#include <functional>

#include "TestImages.h"
#include "UpdateHarness.h"
#include "output/TMessenger.h"
#include "update/TTargetDevices.h"

namespace {

// Fw is the net function byte and the other two are command numbers under it; scripted answers and
// request counts are both looked up by this pair.
const uint8_t Fw = 0x20, GetTimeout = 0x22, SetTimeout = 0x23;

} // namespace

// Calls the time-out exchange alone, without starting an update. Each row has its own harness, so
// the configuration flag and the captured output of one row cannot reach the next.
TEST(UpdateTimeoutValue, SetOnlyWithAConfigurationFileAndAlwaysRead)
{
    struct TTimeoutCase {
        const char* name;
        bool configFileRead;
        uint8_t setCode;
        uint8_t getCode;
        const char* setLine; // debug output; nullptr: nothing about setting
        const char* getLine;
    };
    // The rows cover three kinds of completion code: 0x00 reports a value, 0xC1 gives the "not
    // supported" warning, and 0xFF or 0xC9 gives the error line.
    const TTimeoutCase cases[] = {
        {"no file: only read", false, 0x00, 0x00, nullptr,
         "   Firmware update time-out value retrieved is 1200 seconds.\n"},
        {"file: set and read", true, 0x00, 0x00, "   Firmware update time-out value is set to 3600 seconds.\n",
         "   Firmware update time-out value retrieved is 1200 seconds.\n"},
        {"commands unknown", true, 0xC1, 0xC1, "   Warning: SET_FW_UPDATE_TIMEOUT_VALUE command not supported!\n",
         "   Warning: GET_FW_UPDATE_TIMEOUT_VALUE command not supported!\n"},
        {"commands fail", true, 0xFF, 0xC9, "   Error executing SET_FW_UPDATE_TIMEOUT_VALUE command!\n",
         "   Error executing GET_FW_UPDATE_TIMEOUT_VALUE command!\n"},
    };
    for (const TTimeoutCase& row : cases) {
        TUpdateHarness harness;
        gMessenger->SetMode(modeDebug);
        gConfiguration->SetConfigFileRead(row.configFileRead ? 1 : 0);
        TScriptedBmc bmc;
        bmc.On(Fw, SetTimeout, {Answer(row.setCode)});
        // The last two bytes are 0x04B0, which is 1200 seconds. The value set is 3600, so the line
        // about the retrieved value can only pass when it is printed from this answer.
        bmc.On(Fw, GetTimeout, {Answer(row.getCode, {0x00, 0x04, 0xB0})});
        TBmcTestTransport& transport = harness.Connect(bmc.Behaviour());
        harness.Updater().ExchangeTimeoutValue();
        // Compares two truth values, so the number of set requests is left open; only a request
        // without a configuration file, or none with one, fails the row.
        EXPECT_EQ(transport.Count(Fw, SetTimeout) > 0, row.configFileRead) << row.name;
        EXPECT_GT(transport.Count(Fw, GetTimeout), 0u) << row.name;
        const std::string output = harness.Output();
        if (row.setLine) {
            EXPECT_NE(output.find(row.setLine), std::string::npos) << row.name;
        }
        // Works in both directions: the left side is true when no line about setting was printed,
        // and that has to be so exactly in the row without a setLine.
        EXPECT_EQ(output.find("SET_FW_UPDATE_TIMEOUT_VALUE") == std::string::npos &&
                      output.find("value is set to") == std::string::npos,
                  row.setLine == nullptr)
            << row.name;
        EXPECT_NE(output.find(row.getLine), std::string::npos) << row.name;
        if (row.configFileRead && row.setCode == 0x00) {
            // The value goes out big-endian after a zero byte.
            for (const TWireRequest& request : transport.Sent()) {
                if (request.command == SetTimeout) {
                    // 0x0E10 is 14 * 256 + 16 = 3600, the number of seconds in the debug line of
                    // this row.
                    EXPECT_EQ(request.data, (std::vector<uint8_t>{0x00, 0x0E, 0x10}));
                }
            }
        }
    }
}

// Each row names an unusable image and runs the kcs entry against a simulated BMC, then checks the
// result code, the error text and that nothing beyond version queries was sent.
TEST(UpdateEntry, ImageProblemsEndTheEntryBeforeTheUpdate)
{
    struct TEntryCase {
        const char* name;
        // Takes the harness because the file belongs in that harness's own folder, which exists
        // only once the row has started.
        std::function<std::string(TUpdateHarness&)> image; // the file to name
        TResult expected;
        const char* errorText; // on the error stream
    };
    const TEntryCase cases[] = {
        {"file missing", [](TUpdateHarness& h) { return h.Folder().File("none.bin"); }, 52, "Cannot open"},
        {"header damaged",
         [](TUpdateHarness& h) {
             std::vector<uint8_t> bytes = BuildTestImage(TTestImage());
             // The change comes after the CRCs were computed, so the stored header CRC no longer
             // fits the bytes. XOR with 0xFF flips every bit, so the byte differs whatever it
             // held.
             bytes[9] ^= 0xFF; // the minor version, under the header CRC
             WriteBinaryFile(h.Folder().File("bad.bin"), std::vector<unsigned char>(bytes.begin(), bytes.end()));
             return h.Folder().File("bad.bin");
         },
         4, "invalid header CRC"},
        {"image for another board",
         [](TUpdateHarness& h) {
             TTestImage image;
             image.boardType = "XX99";
             WriteTestImage(h.Folder().File("other.bin"), image);
             return h.Folder().File("other.bin");
         },
         4, "has invalid board type"},
    };
    for (const TEntryCase& row : cases) {
        TUpdateHarness harness;
        TBmcModel& model = harness.ConnectModel(TBmcSettings());
        const std::string path = row.image(harness);
        // The path stays in a local for the whole row, so the pointer handed over here remains
        // valid until the update call has returned.
        gFirmwareImage->AddFileName(path.c_str());
        ASSERT_EQ(gTargetDevices->SearchDevices(), 0u) << row.name;
        EXPECT_EQ(harness.Updater().UpdateFromKcs(), row.expected) << row.name;
        EXPECT_NE(harness.Error().find(row.errorText), std::string::npos) << row.name << "\n" << harness.Error();
        // The revision table is expected even for a refused image, so these checks end the entry
        // only after the versions were shown.
        EXPECT_NE(harness.Output().find("Firmware Version"), std::string::npos) << row.name << ": revision table";
        for (const std::string& run : harness.Transport().CommandRuns()) EXPECT_EQ(run, "GetVersion") << row.name;
        EXPECT_FALSE(model.UpdateOpen()) << row.name;
    }
}
