// Which library each interface kind loads from where, and which libraries
// are refused: missing entry points, an open that returns 0, kinds without
// a library.
#include <ostream>
#include <string>
#include <vector>

#include "TransportFixture.h"

namespace {

struct TLibraryPlacement {
    const char* variant;
    const char* folder;
    const char* baseName;
    TSearchFolder where;
};

struct TLoadingCase {
    const char* name;
    uint32_t kind;
    std::vector<TLibraryPlacement> libraries;
    TResult expected;
    // Null skips the comparison, as the LAN library logs the whole session in hex; an empty text
    // means that no open was logged at all.
    const char* expectedRecord; // the library's own log of the open
};

// Failure messages name the row.
inline void PrintTo(const TLoadingCase& row, std::ostream* stream)
{
    *stream << row.name;
}

// Every library a wrong kind could pick up by mistake.
const std::vector<TLibraryPlacement> EveryLibrary = {
    {"full", "SysDrv", "sysdrv", firstSearchFolder},  {"full", "QeltDrv", "kcsdrv", firstSearchFolder},
    {"full", "LanDrv", "landrv", firstSearchFolder},  {"full", "SysDrv", "sysdrv", secondSearchFolder},
    {"full", "LanDrv", "landrv", secondSearchFolder},
};

// Kinds 0 and 6 take sysdrv, 5 takes kcsdrv and 2 takes landrv, each from its own folder; 1, 3 and
// 4 fail with all of them in place. Without the IPMB entry point the record stays empty, so the
// entry points are checked before the open is called. Once a library has loaded, an open that
// returns 0 ends the search, although a working copy lies in the second folder.
const TLoadingCase LoadingCases[] = {
    {"NoLibraryAnywhere", 0, {}, rcLoadLibraryFailed, ""},
    {"DefaultKindFromFirstFolder", 0, {{"full", "SysDrv", "sysdrv", firstSearchFolder}}, rcSuccess, "open\n"},
    {"SystemDriverKind", 6, {{"full", "SysDrv", "sysdrv", firstSearchFolder}}, rcSuccess, "open\n"},
    {"SecondFolderWhenFirstHasNone", 0, {{"full", "SysDrv", "sysdrv", secondSearchFolder}}, rcSuccess, "open\n"},
    {"MakersDriverFromItsFolder", 5, {{"full", "QeltDrv", "kcsdrv", firstSearchFolder}}, rcSuccess, "open\n"},
    {"MakersDriverIgnoresSystemDriver", 5, {{"full", "SysDrv", "sysdrv", firstSearchFolder}}, rcLoadLibraryFailed, ""},
    {"LibraryWithoutIpmbEntryPoint", 0, {{"noipmb", "SysDrv", "sysdrv", firstSearchFolder}}, rcLoadLibraryFailed, ""},
    {"OpenEntryPointReturnsZero",
     0,
     {{"openzero", "SysDrv", "sysdrv", firstSearchFolder}},
     rcLoadLibraryFailed,
     "open\n"},
    {"FirstLibraryThatLoadsIsTheOnlyOneTried",
     0,
     {{"openzero", "SysDrv", "sysdrv", firstSearchFolder}, {"full", "SysDrv", "sysdrv", secondSearchFolder}},
     rcLoadLibraryFailed,
     "open\n"},
    {"RmcpNeverOpens", 1, EveryLibrary, rcLoadLibraryFailed, ""},
    {"KcsIoNeverOpens", 3, EveryLibrary, rcLoadLibraryFailed, ""},
    {"GenericKcsNeverOpens", 4, EveryLibrary, rcLoadLibraryFailed, ""},
    {"LanLibrary", 2, {{"full", "LanDrv", "landrv", firstSearchFolder}}, rcSuccess, nullptr},
    {"LanLibraryIgnoresSystemDriver", 2, {{"full", "SysDrv", "sysdrv", firstSearchFolder}}, rcLoadLibraryFailed, ""},
    {"LanLibraryWhoseOpenReturnsZero",
     2,
     {{"openzero", "LanDrv", "landrv", firstSearchFolder}},
     rcLoadLibraryFailed,
     nullptr},
};

} // namespace

class TransportLoading : public TTransportTest, public ::testing::WithParamInterface<TLoadingCase> {};

TEST_P(TransportLoading, OpensOnlyACompleteLibraryOfItsKind)
{
    const TLoadingCase& row = GetParam();
    for (const TLibraryPlacement& library : row.libraries) {
        InstallLibrary(library.variant, library.folder, library.baseName, library.where);
    }
    // The session values are set for all rows, so that just the kind and the libraries differ;
    // they matter to kind 2.
    gConfiguration->SetInterfaceKind(row.kind);
    ASSERT_EQ(gConfiguration->SetBMCUserName("admin"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCPassword("secret"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCIP("192.168.0.20"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetCipherSuiteValue("3"), rcSuccess);

    EXPECT_EQ(OpenCommandChannel(), row.expected);
    // The transport exists after a failed open too, and the checks below go through it.
    ASSERT_NE(gTransport, nullptr);
    EXPECT_EQ(gTransport->Driver()->IsDriverOpen(), row.expected == rcSuccess);
    EXPECT_EQ(gTransport->Driver()->Handle() != 0, row.expected == rcSuccess);
    // The channel has the slave address 0x20 after an open that succeeded; after a failed one it
    // is 0, though the channel already refers to the transport.
    EXPECT_EQ(ProcessCommandChannel().SlaveAddress(), row.expected == rcSuccess ? 0x20 : 0x00);
    EXPECT_EQ(ProcessCommandChannel().Transport(), gTransport);
    if (row.expectedRecord) {
        EXPECT_EQ(Record(), row.expectedRecord);
    }
    // The open prints nothing itself but the paths it tried (detail lines);
    // the run's result tells the user.
    EXPECT_EQ(OutputWithoutLibraryLines(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, TransportLoading, ::testing::ValuesIn(LoadingCases),
                         [](const ::testing::TestParamInfo<TLoadingCase>& info) { return info.param.name; });

class TransportLifetime : public TTransportTest {};

TEST_F(TransportLifetime, DestroyClosesTheHandleTheLibraryGaveAndForgetsTheTransport)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    DestroyTransport();
    EXPECT_EQ(gTransport, nullptr);
    // 17 is what RawOpen returned; the close has to hand back that value.
    EXPECT_EQ(Record(), "open\nclose 17\n");
}

TEST_F(TransportLifetime, WithoutSettingsNothingIsCreated)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    (void)DestroyConfiguration();
    // The result is rcFailed and not the load failure of the other cases: without settings there
    // is no kind to choose a library by, and the empty record shows that none was opened.
    EXPECT_EQ(CreateTransport(), rcFailed);
    EXPECT_EQ(gTransport, nullptr);
    EXPECT_EQ(Record(), "");
}

TEST_F(TransportLifetime, AnOpenBindingRefusesASecondOpen)
{
    InstallLibrary("full", "SysDrv", "sysdrv");
    ASSERT_EQ(CreateTransport(), rcSuccess);
    // The second open is refused without touching the first: the driver stays open and the record
    // has no second open line.
    EXPECT_EQ(gTransport->Open(), rcLoadLibraryFailed);
    EXPECT_TRUE(gTransport->Driver()->IsDriverOpen());
    EXPECT_EQ(Record(), "open\n");
}

TEST_F(TransportLifetime, TheLibrarysReasonIsKeptEscapedAndCutAtAWholeEscape)
{
    InstallLibrary("reason", "LanDrv", "landrv");
    gMessenger->SetMode(modeDebug);
    gConfiguration->SetInterfaceKind(2);
    ASSERT_EQ(gConfiguration->SetBMCUserName("admin"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCPassword("secret"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetBMCIP("192.168.0.20"), rcSuccess);
    ASSERT_EQ(gConfiguration->SetCipherSuiteValue("3"), rcSuccess);
    EXPECT_EQ(CreateTransport(), rcLoadLibraryFailed);
    std::string bells;
    // The text before the bells takes 30 characters once escaped, 4 for each of its 3 control
    // bytes. 32 bells add 128, which makes 158; a 33rd would make 162 and exceed the buffer, so it
    // is dropped whole, not cut inside its escape.
    for (int i = 0; i < 32; ++i) bells += "\\x07"; // 32 whole escapes fill the 160-byte buffer
    const std::string kept = "the BMC said \\x1B[2J\\x0D\\x0Ano" + bells;
    EXPECT_EQ(std::string(gTransport->Driver()->OpenFailure()), kept);
    EXPECT_NE(console.Output().find("   RMCP+ session not opened: " + kept + "\n"), std::string::npos)
        << console.Output();
    // Raw escape or bell bytes would act on the user's terminal, so not one may get through.
    EXPECT_EQ(console.Output().find_first_of("\x1b\a"), std::string::npos);
}

class TransportReasons : public TTransportTest {};

// The loader's paths, in order, at the detail level: each search folder
// against the program's folder only, never against the working folder. A
// library that loads in the end leaves no failure reason behind.
TEST_F(TransportReasons, EveryPathTriedIsNamedWithTheLoadersReason)
{
    // Placed in the second folder, so the first path has to fail before this one is found.
    InstallLibrary("full", "SysDrv", "sysdrv", secondSearchFolder);
    ASSERT_EQ(CreateTransport(), rcSuccess);
    const std::string file = PlatformLibraryFileName("sysdrv");
    std::vector<std::string> expected;
    // The working folder is a/b/work in the tree, so these lead to a/b/Bindery and to
    // Bindery/all/Bindery, the two places InstallLibrary fills; their order is the search order.
    for (const char* folder : {"../Bindery/", "../../../Bindery/all/Bindery/"}) {
        for (const std::string& path : LibraryPathCandidates(std::string(folder) + "SysDrv/" + file))
            expected.push_back(path);
    }
    // One candidate per folder; the indexes below depend on it.
    ASSERT_EQ(expected.size(), 2u);
    const std::string output = console.Output();
    // Matched up to the colon, because the reason behind it is the platform's own wording.
    const size_t position = output.find("   Library not loaded: " + expected[0] + ": ");
    ASSERT_NE(position, std::string::npos) << expected[0] << "\n" << output;
    // Searching from the first message on makes the order count.
    EXPECT_NE(output.find("   Library loaded: " + expected[1] + "\n", position), std::string::npos) << output;
    EXPECT_EQ(gMessenger->FailureReason(), "");
#ifdef _WIN32
    // On Windows the path comes back normalised, with the .. steps resolved and backslashes;
    // elsewhere the steps stay in the path.
    const std::filesystem::path first = std::filesystem::path(workFolder + "/../Bindery/SysDrv/" + file);
    EXPECT_EQ(expected[0], first.lexically_normal().make_preferred().string());
#else
    EXPECT_EQ(expected[0], workFolder + "/../Bindery/SysDrv/" + file);
    EXPECT_EQ(expected[1], workFolder + "/../../../Bindery/all/Bindery/SysDrv/" + file);
#endif
}

TEST_F(TransportReasons, AnInBandLibrarysOwnReasonIsShownWhenItDoesNotOpen)
{
    // This variant refuses to open and gives a reason, whose raw escape byte arrives as the four
    // characters \x1B.
    InstallLibrary("openzerowhy", "SysDrv", "sysdrv");
    EXPECT_EQ(CreateTransport(), rcLoadLibraryFailed);
    EXPECT_EQ(OutputWithoutLibraryLines(), "   KCS interface not opened: no device \\x1B[2J here\n");
}

// What the final report shows before its lines: the reason of the open that
// failed, in the words of its detail line, escaped; none without one.
TEST_F(TransportReasons, TheReasonOfAFailedOpenIsKeptForTheFinalReport)
{
    const std::string sysdrv = PlatformLibraryFileName("sysdrv");
    const struct {
        const char* name;
        const char* variant; // "" installs nothing
        const char* folder;
        const char* baseName;
        uint32_t kind;
        // The reason has to begin with this text; an empty one demands that there is no reason.
        std::string reasonStart;
    } cases[] = {
        {"no library", "", "", "", 0,
         "Library not loaded: " + LibraryPathCandidates("../Bindery/SysDrv/" + sysdrv)[0] + ": "},
        {"interface with a reason", "openzerowhy", "SysDrv", "sysdrv", 0,
         "KCS interface not opened: no device \\x1B[2J here"},
        {"interface without a reason", "openzero", "SysDrv", "sysdrv", 0, ""},
        {"session with a reason", "reason", "LanDrv", "landrv", 2, "RMCP+ session not opened: the BMC said \\x1B[2J"},
    };
    for (const auto& row : cases) {
        // Takes away the library of the row before: the loader would find it, and copy_file throws
        // when the target exists. On the first row there is nothing to remove, which remove_all
        // accepts.
        std::filesystem::remove_all(root.Path() + "/a/b/Bindery");
        if (row.variant[0] != '\0') InstallLibrary(row.variant, row.folder, row.baseName);
        // A kept reason could otherwise pass for this row's own; the interface without a reason
        // comes right after one that has one.
        gMessenger->ForgetFailureReason();
        gConfiguration->SetInterfaceKind(row.kind);
        ASSERT_EQ(gConfiguration->SetBMCUserName("admin"), rcSuccess);
        ASSERT_EQ(gConfiguration->SetBMCPassword("secret"), rcSuccess);
        ASSERT_EQ(gConfiguration->SetBMCIP("192.168.0.20"), rcSuccess);
        ASSERT_EQ(gConfiguration->SetCipherSuiteValue("3"), rcSuccess);
        EXPECT_EQ(CreateTransport(), rcLoadLibraryFailed) << row.name;
        const std::string& reason = gMessenger->FailureReason();
        if (row.reasonStart.empty()) EXPECT_EQ(reason, "") << row.name;
        else EXPECT_EQ(reason.rfind(row.reasonStart, 0), 0u) << row.name << ": " << reason;
        // The session's reason carries a carriage return and a line feed, which would break up the
        // line in the report.
        EXPECT_EQ(reason.find_first_of("\x1b\a\r\n"), std::string::npos) << row.name;
        // Closes the transport before the next row deletes the library's file, since Windows does
        // not delete one that is still loaded.
        CloseCommandChannel();
    }
}
