// URI reassembly from offset-tagged pieces, and the settings and fault
// descriptions that bmcsim reads from its command line and scenario files.
#include "BmcProtocol.h"
#include "TSimConfiguration.h"
#include "TUriAssembler.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests cover two separate jobs: joining URI pieces by their offsets, and turning text into
// simulator settings and faults. Assemble runs a list of pieces through one assembler, and a table
// then checks acceptance, completeness and the joined text. The configuration tests feed
// ApplySimSetting with a key and value, ApplyFaultText with a bare fault, and LoadScenarioFile
// with a whole file, then read the fields that were filled. Refusal shows as a false return, with
// the reason in an error string.
struct TPiece {
    // Marks the piece that ends the URI, not the one sent last: it may arrive before the others.
    bool last;
    uint16_t offset;
    std::string text;
};

// Feeds every piece even after a refusal, so the returned assembler shows the state after the
// whole list.
TUriAssembler Assemble(const std::vector<TPiece>& pieces, bool& allAccepted)
{
    TUriAssembler assembler;
    allAccepted = true;
    for (const auto& piece : pieces) {
        const auto result =
            assembler.AddPiece(piece.last, piece.offset, reinterpret_cast<const uint8_t*>(piece.text.data()),
                               static_cast<uint16_t>(piece.text.size()));
        // Once a piece is refused this stays false, whatever the later ones return.
        allAccepted = allAccepted && result == TUriAssembler::TPieceResult::accepted;
    }
    return assembler;
}

} // namespace

TEST(UriAssembler, ReassemblesByOffset)
{
    const std::string a160(160, 'a');
    const std::string b40(40, 'b');
    struct TCase {
        std::vector<TPiece> pieces;
        // Kept apart from complete because a piece can be accepted while the URI still has a hole
        // or no end.
        bool accepted;
        bool complete;
        std::string uri;
    };
    // The limit is on offset plus length: 480 + 32 = 512 is accepted, 480 + 40 = 520 is refused.
    // In the gap row the pieces cover bytes 0 to 159 and 320 to 359, so 160 to 319 are missing.
    const TCase cases[] = {
        {{{true, 0, "tftp://h/f.bin"}}, true, true, "tftp://h/f.bin"},
        {{{false, 0, a160}, {true, 160, b40}}, true, true, a160 + b40},
        // Out of order and repeated pieces end in the same URI.
        {{{true, 160, b40}, {false, 0, a160}}, true, true, a160 + b40},
        {{{false, 0, a160}, {false, 0, a160}, {true, 160, b40}}, true, true, a160 + b40},
        // A gap before the last piece: not complete.
        {{{true, 320, b40}, {false, 0, a160}}, true, false, ""},
        // No last piece yet.
        {{{false, 0, a160}}, true, false, ""},
        // Beyond 512 bytes, or an empty last piece: refused.
        {{{true, 480, std::string(40, 'x')}}, false, false, ""},
        {{{true, 0, ""}}, false, false, ""},
        // Exactly 512 bytes in four pieces.
        {{{false, 0, a160}, {false, 160, a160}, {false, 320, a160}, {true, 480, std::string(32, 'z')}},
         true,
         true,
         a160 + a160 + a160 + std::string(32, 'z')},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        bool accepted = false;
        const TUriAssembler assembler = Assemble(cases[i].pieces, accepted);
        EXPECT_EQ(accepted, cases[i].accepted) << "case " << i;
        EXPECT_EQ(assembler.Complete(), cases[i].complete) << "case " << i;
        // The empty uri in incomplete rows is a filler and is not compared.
        if (cases[i].complete) {
            EXPECT_EQ(assembler.Uri(), cases[i].uri) << "case " << i;
        }
    }
}

TEST(SimConfiguration, SettingsReachTheirFields)
{
    TSimConfiguration configuration;
    std::string error;
    struct TCase {
        const char* key;
        const char* value;
    };
    const TCase cases[] = {
        {"firmware-version", "2.7.300"},
        {"boot-version", "1.a.5/2.0.FF"},
        {"board-type", "AB"},
        {"enterprise-number", "0x1234"},
        {"ready-time-ms", "10"},
        {"flash-time-ms", "20"},
        {"reset-time-ms", "30"},
        {"update-timeout", "99"},
        {"socket", "/tmp/x.sock"},
        {"trace-file", "/tmp/t"},
        {"scratchpad-folder", "/tmp/disk"},
    };
    // All rows go into one configuration, so a setting that disturbed an earlier one would show in
    // the checks below.
    for (const auto& item : cases)
        ASSERT_TRUE(ApplySimSetting(item.key, item.value, configuration, error)) << item.key << ": " << error;
    const TBmcSettings& s = configuration.settings;
    EXPECT_EQ(s.firmware.major, 2);
    EXPECT_EQ(s.firmware.minor, 7);
    // 300 does not fit in one byte, so the revision needs a wider field.
    EXPECT_EQ(s.firmware.revision, 300);
    // The text before the slash fills the major numbers and the text after it the minor ones,
    // position by position. Digits are hexadecimal (a gives 0x0A, FF gives 0xFF), and the unused
    // fourth place is 0.
    EXPECT_EQ(s.bootMajor, (std::array<uint8_t, 4>{1, 0x0A, 5, 0}));
    EXPECT_EQ(s.bootMinor, (std::array<uint8_t, 4>{2, 0, 0xFF, 0}));
    // Text shorter than four characters is filled up with zero bytes.
    EXPECT_EQ(s.boardType, (std::array<uint8_t, 4>{'A', 'B', 0, 0}));
    EXPECT_EQ(s.enterpriseNumber, 0x1234u);
    EXPECT_EQ(s.readyTimeMs, 10u);
    EXPECT_EQ(s.flashTimeMs, 20u);
    EXPECT_EQ(s.resetTimeMs, 30u);
    EXPECT_EQ(s.updateTimeoutSeconds, 99);
    EXPECT_EQ(configuration.socketPath, "/tmp/x.sock");
    EXPECT_EQ(configuration.traceFile, "/tmp/t");

    // These two words are not parsed as values: they clear a flag, even though a real value was
    // set above.
    ASSERT_TRUE(ApplySimSetting("boot-version", "none", configuration, error));
    ASSERT_TRUE(ApplySimSetting("board-type", "unsupported", configuration, error));
    EXPECT_FALSE(configuration.settings.hasBootVersions);
    EXPECT_FALSE(configuration.settings.boardTypeSupported);
}

TEST(SimConfiguration, RefusesBadSettingsAndFaults)
{
    struct TCase {
        const char* key;
        const char* value;
    };
    // Several rows sit just past a limit or lack one part: 0x100 is one more than a byte holds,
    // stuck:100 is refused where 60 is accepted, FIVE5 has five characters for four places, and
    // answer:08:12 has no completion code. never-back fails because it is given an argument.
    const TCase cases[] = {
        {"firmware-version", "1.2"},
        {"firmware-version", "1.2.70000"},
        {"boot-version", "1.2.3"},
        {"board-type", "FIVE5"},
        {"ready-time-ms", "-1"},
        {"ready-time-ms", "12ms"},
        {"no-such-key", "1"},
        {"fault", "no-such-fault"},
        {"fault", "answer:08:12"},
        {"fault", "answer:08:12:0x100"},
        {"fault", "drop:08"},
        {"fault", "stuck:100"},
        {"fault", "refuse-piece:x:0xCC"},
        {"fault", "never-back:1"},
        {"scratchpad-file", "a/b"},
    };
    for (const auto& item : cases) {
        // A fresh configuration and error for each row keep an earlier row's message from
        // satisfying the check for a non-empty error.
        TSimConfiguration configuration;
        std::string error;
        EXPECT_FALSE(ApplySimSetting(item.key, item.value, configuration, error)) << item.key << " " << item.value;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimConfiguration, FaultTextsFillTheFaultSet)
{
    TBmcFaults faults;
    std::string error;
    // All texts are applied to one fault set, so they must add up without undoing each other. In
    // answer:0x08:0x12:0xFF:3:1 the parts from the second on are command 0x12, completion code
    // 0xFF, count 3 and after 1.
    const char* faultTexts[] = {"no-boot-versions",
                                "board-type-unsupported",
                                "update-running",
                                "never-ready",
                                "never-back",
                                "old-version",
                                "server-unreachable",
                                "refuse-new-phase1:0xCC",
                                "memory-not-ready:25",
                                "stuck:60",
                                "refuse-piece:last:0x82:2",
                                "answer:0x08:0x12:0xFF:3:1",
                                "drop:0x08:*:2"};
    for (const char* faultText : faultTexts) ASSERT_TRUE(ApplyFaultText(faultText, faults, error)) << faultText;
    EXPECT_TRUE(faults.noBootVersions && faults.boardTypeUnsupported && faults.otherUpdateRunning &&
                faults.neverReady && faults.neverBackAfterReset && faults.backWithOldVersion &&
                faults.downloadServerUnreachable && faults.refuseNewPhaseOne);
    EXPECT_EQ(faults.newPhaseOneCode, 0xCC);
    EXPECT_EQ(faults.memoryNotReadySeconds, 25u);
    EXPECT_EQ(faults.stuckPercent, 60);
    ASSERT_EQ(faults.pieceFaults.size(), 1u);
    // The word "last" in place of a piece number becomes the LastPiece constant.
    EXPECT_EQ(faults.pieceFaults[0].piece, bmc::LastPiece);
    EXPECT_EQ(faults.pieceFaults[0].count, 2u);
    // answer and drop share one list, in the order given; the drop flag tells the second kind
    // apart.
    ASSERT_EQ(faults.requestFaults.size(), 2u);
    EXPECT_EQ(faults.requestFaults[0].command, 0x12);
    EXPECT_EQ(faults.requestFaults[0].completionCode, 0xFF);
    EXPECT_EQ(faults.requestFaults[0].count, 3u);
    EXPECT_EQ(faults.requestFaults[0].after, 1u);
    EXPECT_TRUE(faults.requestFaults[1].drop);
    // The * in the drop text stands for every command and is stored as AnyCommand.
    EXPECT_EQ(faults.requestFaults[1].command, AnyCommand);
}

TEST(SimConfiguration, ScenarioFileWithCommentsAndLineNumbers)
{
    TTemporaryFolder folder;
    // Covers a full-line comment, a blank line, spaces around the equals sign and a comment after
    // a value, which must be cut off for 250 to parse as a number. The fault key fills
    // configuration.faults rather than the settings.
    WriteTextFile(folder.File("good.scn"), "# a slow BMC\nfirmware-version = 3.1.4\n\n"
                                           "reset-time-ms = 250   # short\nfault = stuck:42\n");
    TSimConfiguration configuration;
    std::string error;
    ASSERT_TRUE(LoadScenarioFile(folder.File("good.scn"), configuration, error)) << error;
    EXPECT_EQ(configuration.settings.firmware.revision, 4);
    EXPECT_EQ(configuration.settings.resetTimeMs, 250u);
    EXPECT_EQ(configuration.faults.stuckPercent, 42);

    WriteTextFile(folder.File("bad.scn"), "firmware-version = 3.1.4\nthis line has no equals\n");
    EXPECT_FALSE(LoadScenarioFile(folder.File("bad.scn"), configuration, error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    // A file that cannot be found is a failure, not an empty scenario.
    EXPECT_FALSE(LoadScenarioFile(folder.File("missing.scn"), configuration, error));
}
