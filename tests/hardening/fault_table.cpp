/*
 * Builds the hardening suite's table of fault rows and the checks around them. Each row pairs a
 * name with a setup Step run on a FaultTable, the result code the run must end with, a mask of the
 * files left behind, a count that is 0, 1, 2 or kStrips, and an optional check Step. Small
 * factories turn settings text, processed headers, host options and long temp paths into such
 * Steps. MessageFor gives, by row name, the clause and the name the host's message must contain,
 * and ExpectMessageSays checks a message against them. CBoxWatch watches for message boxes on a
 * helper thread until Stop joins it.
 */
#include "tests/hardening/fault_table.h"

#include "common/result_codes.h"

namespace hardening {
namespace {

// ---- the faults ----

// plugin.ini of exactly `size` bytes that names the stand-in.
std::string SettingsOfSize(size_t size) {
    // The total is exactly `size`: the lines, the 8 bytes of "Padding=", the 'x' run and the 2
    // bytes of "\r\n". For example, with 60 bytes of lines and size 1022, the run is 1022 - 60 - 8
    // - 2 = 952 bytes. `size` must be at least lines.size() + 10. The rows use 1022, which must
    // still launch, and 1023, which must fail.
    const std::string lines = testing_support::CSavedSettings::ApplicationFolderText(e2e::StandinFolder());
    const std::string key = "Padding=";
    return lines + key + std::string(size - lines.size() - key.size() - 2, 'x') + "\r\n";
}

Step Settings(std::function<std::string()> text) {
    return [text](FaultTable& t) { t.WriteSettings(text()); };
}

}  // namespace

// The file is kWidth x kHeight, and each sample is the document's sample passed through
// ExportSample for kFormat. The lambda captures `document` by reference, so the file must not
// outlive it.
e2e::ProcessedFile PassThroughFile(const Image& document) {
    e2e::ProcessedFile file;
    file.width = kWidth;
    file.height = kHeight;
    file.sample = [&document](int32_t x, int32_t y, int c) {
        return double(e2e::ExportSample(kFormat, document.Sample(x, y, c)));
    };
    return file;
}

namespace {

// A processed image with the header given verbatim and a full raster.
Step ProcessedHeader(std::string header) {
    // Only the header is replaced; the raster stays that of a correct pass-through.
    return [header](FaultTable& t) {
        e2e::ProcessedFile file = PassThroughFile(t.Document());
        file.headerOverride = header;
        t.DeliverProcessed(file);
    };
}

// `change` alters one field of a correct file. For example, dropBytes = 6 removes one 16-bit RGB
// pixel (3 channels x 2 bytes).
Step Processed(std::function<void(e2e::ProcessedFile&)> change) {
    return [change](FaultTable& t) {
        e2e::ProcessedFile file = PassThroughFile(t.Document());
        change(file);
        t.DeliverProcessed(file);
    };
}

// The change is made to the host's options before the run. The cancel, advanceState and
// handle-procedure rows use it.
Step Options(std::function<void(hostsim::HostOptions&)> change) {
    return [change](FaultTable& t) { change(t.Sim().Options()); };
}

// A temp folder whose path, with its trailing backslash, is `length` long:
// "lumivanefilter\" and a file name make the paths of the run 23 (job),
// 34 (exchange image) and 44 (processed image) characters longer.
std::string TempFolderOfLength(size_t length) {
    // Each loop pass adds a 51-character component (50 'd' plus a backslash) while more than 61
    // characters remain. The last component then fills the rest, so the result has exactly
    // `length` characters and no component is longer than 60. Example: a 40-character start and
    // length 215 take three passes (40, 91, 142, 193), then 21 'e' and a backslash. `length` must
    // exceed the starting size, since the subtraction is unsigned.
    std::string folder = testing_support::PrivateTempFolder() + "odd\\";
    while (length - folder.size() > 61) folder += std::string(50, 'd') + "\\";
    folder += std::string(length - folder.size() - 1, 'e') + "\\";
    return folder;
}

// With the 44 extra characters of the processed image, LongTemp(259 - 44) gives a 259-character
// path and LongTemp(260 - 44) a 260-character one. 260 - 34 does the same for the exchange image.
Step LongTemp(size_t length) {
    return [length](FaultTable& t) { t.UseTempFolder(TempFolderOfLength(length)); };
}

// A letter outside ASCII that the ANSI code page holds ("é" in 1252).
std::string AnsiLetter() {
    // Under UTF-8 the letter is the two-byte UTF-8 form. Otherwise a single byte of the code page
    // is searched for.
    if (GetACP() == CP_UTF8) return "\xC3\xA9";
    // The scan tries 0xE9 up to 0xFF, then wraps to 0xC0 and stops before 0xE8, so 0xE8 itself is
    // never tried.
    for (int byte = 0xE9; byte != 0xE8; byte = byte == 0xFF ? 0xC0 : byte + 1) {
        const char text[2] = {char(byte), 0};
        wchar_t wide[2] = {};
        char back[4] = {};
        // A byte is taken only if it maps to exactly one wide character at or above 0x80, and that
        // character maps back, with no best fit, to exactly the same single byte.
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, 1, wide, 2) == 1 && wide[0] >= 0x80 &&
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, back, 4, nullptr, nullptr) == 1 &&
            back[0] == text[0])
            return text;
    }
    // Used when no byte in the scanned range passes the check.
    return "\xE9";
}

std::string ReadText(const std::string& path) {
    // The bytes are copied unchanged, so a file holding zero bytes still compares whole.
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The export stopped after `pixels`: what it wrote is the exact beginning
// of the whole exchange image.
Step ExchangeHolds(size_t pixels) {
    // The file must equal the whole exchange image cut to the header plus `pixels` * 6 bytes. With
    // the 1001 x 2 document, 2002 pixels is the full raster and 1001 is one row.
    return [pixels](FaultTable& t) {
        const std::vector<uint8_t> file = testing_support::ReadFileBytes(t.Exchange());
        std::vector<uint8_t> expected = e2e::ExpectedExchangeFile(t.Document());
        expected.resize(kHeaderBytes + pixels * 6);
        EXPECT_EQ(file, expected);
    };
}

Step ApplicationNotStarted() {
    // The record file comes from RecordCommandLine, so this check means something only in rows
    // whose setup calls it.
    return [](FaultTable& t) { EXPECT_FALSE(testing_support::FileExists(t.RecordPath())) << "application started"; };
}

// A launch that cannot happen is found before the export: the host served
// no strip and the progress bar never moved.
Step NothingRequested(Step then = {}) {
    // `then` defaults to an empty Step and runs only when set. This lets ApplicationMissing add
    // LaunchRefusedAsMissing after these checks.
    return [then](FaultTable& t) {
        EXPECT_EQ(t.Sim().RequestCount(), 0u) << "strips requested before a launch that cannot happen";
        EXPECT_TRUE(t.Sim().ProgressCalls().empty()) << "the progress bar moved";
        if (then) then(t);
    };
}

// An application folder of the test's own holding `make`'s "Lumivane Studio.exe".
Step ApplicationFolderWith(std::function<void(const std::string& executable)> make) {
    // The results of CreateDirectoryA are ignored, so a folder left by an earlier row is reused.
    // `make` puts the executable in place before plugin.ini is pointed at the folder.
    return [make](FaultTable& t) {
        const std::string folder = testing_support::PrivateTempFolder() + "odd\\bad application";
        CreateDirectoryA((testing_support::PrivateTempFolder() + "odd").c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        make(folder + "\\Lumivane Studio.exe");
        t.WriteSettings(testing_support::CSavedSettings::ApplicationFolderText(folder));
    };
}

Step HostHandles(size_t live) {
    return [live](FaultTable& t) {
        // Only the host's normal handle procedures are expected to leave one live handle. Every
        // other mode in kRows expects 0, while the plug-in's data must still be nonzero.
        EXPECT_EQ(t.Sim().Handles().LiveHandles(), live);
        EXPECT_NE(t.Sim().Data(), 0);
    };
}

// Start's launch failure leaves the system's reason, which names what is
// missing (and so is never the one for which a run is made again). Wine says
// "file not found" for a missing folder too, where Windows says "path".
Step LaunchRefusedAsMissing() {
    return [](FaultTable& t) {
        // The last host call must be the Start selector, and its system error must be either of
        // the two "missing" codes, so the check holds on both Wine and Windows.
        ASSERT_FALSE(t.Sim().Calls().empty());
        EXPECT_EQ(t.Sim().Calls().back().selector, hostapi::filterSelectorStart);
        const uint32_t error = t.Sim().Calls().back().systemError;
        EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
    };
}

// Row fields in order: name, setup, expected result, files left, the count, and the check (empty
// braces mean no extra check).
const FaultRow kRows[] = {
    // The application.
    {"ApplicationCrashesMidWrite", [](FaultTable& t) { t.SetMode("crash"); }, result::kReadFailed, kAllFiles, 0, {}},
    {"ApplicationMissing",
     [](FaultTable& t) {
         // This folder exists but holds no executable, unlike ApplicationFolderMissing, whose
         // "gone" folder is never made. Both rows accept either system error.
         const std::string empty = testing_support::PrivateTempFolder() + "odd\\no application";
         CreateDirectoryA((testing_support::PrivateTempFolder() + "odd").c_str(), nullptr);
         CreateDirectoryA(empty.c_str(), nullptr);
         t.WriteSettings(testing_support::CSavedSettings::ApplicationFolderText(empty));
     },
     result::kLaunchFailed, kNoFiles, 0, NothingRequested(LaunchRefusedAsMissing())},
    {"ApplicationFolderMissing",
     Settings([] { return testing_support::CSavedSettings::ApplicationFolderText(testing_support::PrivateTempFolder() + "odd\\gone"); }),
     result::kLaunchFailed, kNoFiles, 0, NothingRequested(LaunchRefusedAsMissing())},
    {"ApplicationIsAFolder",
     ApplicationFolderWith([](const std::string& executable) { CreateDirectoryA(executable.c_str(), nullptr); }),
     result::kLaunchFailed, kNoFiles, 0, NothingRequested()},
    // Only the system's start finds out that a file is no program.
    {"ApplicationIsNotAProgram",
     ApplicationFolderWith([](const std::string& executable) {
         // ASSERT in this void lambda ends only the lambda, not the enclosing test body.
         ASSERT_TRUE(testing_support::WriteFileText(executable, "not a program"));
     }),
     result::kLaunchFailed, kExchange | kJob, 0, {}},
    // Whatever takes the processed image's name before the run would be read
    // as this run's answer: the run stops before the application starts.
    {"ProcessedImageNameTakenByAFolder",
     [](FaultTable& t) {
         // A folder takes the processed image's name before the run. The command line is recorded
         // so the check can tell whether the application started.
         t.FolderInPlaceOf(t.Working() + ProcessedName(kFormat));
         t.RecordCommandLine();
     },
     result::kOpenFailed, kNoFiles, 0, ApplicationNotStarted()},
    // An earlier run's inverted result, read-only, and an application that
    // delivers nothing: the old picture must not reach the document.
    {"StaleProcessedImageReadOnly",
     [](FaultTable& t) {
         // The stale image is placed first, then made read-only so it cannot be removed. Mode
         // "nothing" makes the application deliver no image.
         t.PlaceStaleProcessedImage();
         ASSERT_TRUE(SetFileAttributesA((t.Working() + ProcessedName(kFormat)).c_str(), FILE_ATTRIBUTE_READONLY));
         t.SetMode("nothing");
     },
     result::kOpenFailed, kProcessed, 0,
     [](FaultTable& t) {
         // The exchange image must be absent, which shows the stale image is dealt with before any
         // export.
         t.ExpectStaleImageUntouched();
         EXPECT_FALSE(testing_support::FileExists(t.Exchange())) << "nothing exported";
     }},
    {"StaleProcessedImageHeldOpen",
     [](FaultTable& t) {
         t.PlaceStaleProcessedImage();
         // The stale image is held open through the run, so removing it must fail just as it does
         // for the read-only file.
         t.HoldOpen(t.Working() + ProcessedName(kFormat));
         t.RecordCommandLine();
     },
     result::kOpenFailed, kProcessed, 0,
     [](FaultTable& t) {
         t.ExpectStaleImageUntouched();
         ApplicationNotStarted()(t);
     }},
    // A processed image that is there but cannot be opened is an error,
    // never "the application delivered nothing".
    {"ProcessedImageIsAFolder", [](FaultTable& t) { t.SetMode("folder"); }, result::kOpenFailed,
     kExchange | kJob, 0, {}},
    {"ProcessedImageHeldByAnotherProgram", [](FaultTable& t) { t.HoldProcessedImageOnceWritten(); },
     result::kOpenFailed, kAllFiles, 0, [](FaultTable& t) { EXPECT_TRUE(t.GrabbedProcessedImage()); }},

    // plugin.ini
    {"SettingsMissing", [](FaultTable&) { DeleteFileA(e2e::SettingsFilePath().c_str()); }, result::kLaunchFailed,
     kNoFiles, 0, NothingRequested()},
    {"SettingsIsAFolder",
     [](FaultTable&) {
         // DeleteFileA may find nothing to delete; only the creation of a folder at the settings
         // path must succeed.
         DeleteFileA(e2e::SettingsFilePath().c_str());
         ASSERT_TRUE(CreateDirectoryA(e2e::SettingsFilePath().c_str(), nullptr));
     },
     result::kLaunchFailed, kNoFiles, 0, NothingRequested()},
    {"SettingsEmpty", Settings([] { return std::string(); }), result::kLaunchFailed, kNoFiles, 0,
     NothingRequested()},
    {"Settings1023Bytes", Settings([] { return SettingsOfSize(1023); }), result::kLaunchFailed, kNoFiles, 0,
     NothingRequested()},
    {"Settings1022Bytes", Settings([] { return SettingsOfSize(1022); }), result::kSuccess, kAllFiles, kStrips, {}},
    {"SettingsLineFeedsOnly",
     Settings([] { return "[General]\nApplicationPath=" + e2e::StandinFolder() + "\n"; }), result::kLaunchFailed,
     kNoFiles, 0, NothingRequested()},
    {"SettingsWithoutTheKey",
     Settings([] { return "[General]\r\nApplicationFolder=" + e2e::StandinFolder() + "\r\n"; }),
     result::kLaunchFailed, kNoFiles, 0, NothingRequested()},
    {"SettingsKeyInAnotherSectionOnly",
     Settings([] { return "[Other]\r\nApplicationPath=" + e2e::StandinFolder() + "\r\n"; }), result::kLaunchFailed,
     kNoFiles, 0, NothingRequested()},
    // The look-up runs on past the next section line.
    {"SettingsKeyInALaterSection",
     Settings([] { return "[General]\r\nVersion=1\r\n[Other]\r\nApplicationPath=" + e2e::StandinFolder() + "\r\n"; }),
     result::kSuccess, kAllFiles, kStrips, {}},

    // The processed image.
    {"ProcessedEmpty",
     [](FaultTable& t) {
         // A zero-byte file is delivered as the processed image. The run must end in a general
         // failure, not a read failure, and the working copy must stay empty.
         const std::string path = testing_support::PrivateTempFolder() + "empty-processed.bin";
         ASSERT_TRUE(testing_support::WriteFileText(path, ""));
         t.DeliverFile(path);
     },
     result::kGeneralFailure, kAllFiles, 0,
     [](FaultTable& t) {
         EXPECT_TRUE(testing_support::ReadFileBytes(t.Working() + ProcessedName(kFormat)).empty());
     }},
    {"ProcessedGarbageMagic", ProcessedHeader("Z9\n1001\n2\n65535\n"), result::kReadFailed, kAllFiles, 0, {}},
    {"ProcessedGarbageWithoutDelimiters", ProcessedHeader(std::string(40, '\x01') + "\n1001\n2\n65535\n"),
     result::kGeneralFailure, kAllFiles, 0, {}},
    {"ProcessedGarbageWidth", ProcessedHeader("P6\nabc\n2\n65535\n"), result::kReadFailed, kAllFiles, 0, {}},
    {"ProcessedWidthZero", ProcessedHeader("P6\n0\n2\n65535\n"), result::kReadFailed, kAllFiles, 0, {}},
    {"ProcessedHeightZero", ProcessedHeader("P6\n1001\n0\n65535\n"), result::kReadFailed, kAllFiles, 0, {}},
    {"ProcessedWidthNegative", ProcessedHeader("P6\n-1001\n2\n65535\n"), result::kReadFailed, kAllFiles, 0, {}},
    {"ProcessedHeightNegative", ProcessedHeader("P6\n1001\n-2\n65535\n"), result::kReadFailed, kAllFiles, 0, {}},
    {"ProcessedWidthBeyond32Bits", ProcessedHeader("P6\n4294967297\n2\n65535\n"), result::kReadFailed, kAllFiles, 0,
     {}},
    // 2^32 + 1001: a reader that kept only the low 32 bits would accept it.
    {"ProcessedWidthBeyond32BitsLowBitsMatch", ProcessedHeader("P6\n4294968297\n2\n65535\n"), result::kReadFailed,
     kAllFiles, 0, {}},
    {"ProcessedHeightBeyond32BitsLowBitsMatch", ProcessedHeader("P6\n1001\n4294967298\n65535\n"),
     result::kReadFailed, kAllFiles, 0, {}},
    {"ProcessedOnePixelShort", Processed([](e2e::ProcessedFile& s) { s.dropBytes = 6; }), result::kReadFailed,
     kAllFiles, 0, {}},

    // The working folder and the temp path.
    {"WorkingFolderIsAPlainFile",
     [](FaultTable& t) {
         // A plain file takes the name "lumivanefilter" that the working folder would use.
         t.UseTempFolder(testing_support::PrivateTempFolder() + "odd\\plain file\\");
         ASSERT_TRUE(testing_support::WriteFileText(t.Temp() + "lumivanefilter", "not a folder"));
     },
     result::kOpenFailed, kNoFiles, 0,
     [](FaultTable& t) {
         // After the run the file must be the only entry, with its text unchanged, and it must
         // still be renameable.
         EXPECT_EQ(ListFiles(t.Temp()), std::vector<std::string>{"lumivanefilter"});
         EXPECT_EQ(ReadText(t.Temp() + "lumivanefilter"), "not a folder");
         EXPECT_TRUE(testing_support::CanRename(t.Temp() + "lumivanefilter"));
     }},
    {"ExchangeImageNameTakenByAFolder",
     [](FaultTable& t) {
         // A folder takes the exchange image's name, so the export cannot write it. The
         // application must then never be recorded as started.
         t.FolderInPlaceOf(t.Exchange());
         t.RecordCommandLine();
     },
     result::kOpenFailed, kNoFiles, 0,
     [](FaultTable& t) { EXPECT_FALSE(testing_support::FileExists(t.RecordPath())) << "the application was started"; }},
    {"ReadOnlyJobDescription",
     [](FaultTable& t) {
         // A read-only job file with old text, which KeepWritersOut also guards, must survive the
         // run unchanged and stop the launch.
         CreateDirectoryA(t.Working().c_str(), nullptr);
         ASSERT_TRUE(testing_support::WriteFileText(t.Job(), "stale job"));
         SetFileAttributesA(t.Job().c_str(), FILE_ATTRIBUTE_READONLY);
         t.KeepWritersOut(t.Job());
         t.RecordCommandLine();
     },
     result::kGeneralFailure, kExchange | kJob, 0,
     [](FaultTable& t) {
         EXPECT_EQ(ReadText(t.Job()), "stale job");
         EXPECT_FALSE(testing_support::FileExists(t.RecordPath())) << "the application was started";
     }},
    {"TempPathWithBlanksAmpersandAndAnsiLetter",
     [](FaultTable& t) {
         // The temp path holds a blank, an ampersand and a letter from the code page, so quoting
         // and code-page spelling are both exercised.
         t.UseTempFolder(testing_support::PrivateTempFolder() + "odd\\a b & caf" + AnsiLetter() + "\\");
         t.RecordCommandLine();
     },
     result::kSuccess, kAllFiles, kStrips,
     [](FaultTable& t) {
         const std::string folder = t.Temp() + "lumivanefilter";
         const std::string job = ReadText(t.Job());
         // Both the import path and the export path in the job must be the working folder, spelled
         // byte for byte.
         EXPECT_NE(job.find("<ImportPath>" + folder + "</ImportPath>"), std::string::npos) << job;
         EXPECT_NE(job.find("<ExportPath>" + folder + "</ExportPath>"), std::string::npos) << job;
         const std::string line = ReadText(t.RecordPath());
         // The recorded command line must end with a blank followed by the job path, with nothing
         // after it.
         const std::string tail = " " + t.Job();
         ASSERT_GE(line.size(), tail.size()) << line;
         EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
     }},
    {"TempPathLongestThatFits", LongTemp(259 - 44), result::kSuccess, kAllFiles, kStrips, {}},
    {"TempPathTooLongForTheProcessedImage", LongTemp(260 - 44), result::kGeneralFailure, kNoFiles, 0, {}},
    {"TempPathTooLongForTheExchangeImage", LongTemp(260 - 34), result::kGeneralFailure, kNoFiles, 0, {}},

    // The host: cancellation and advanceState.
    {"CancelAtFirstExportStrip", Options([](hostsim::HostOptions& o) { o.abortAfter = 0; }), result::kUserCanceled,
     kExchange, 0, ExchangeHolds(1000)},
    {"CancelAtLastExportStrip", Options([](hostsim::HostOptions& o) { o.abortAfter = 3; }), result::kUserCanceled,
     kExchange, 0, ExchangeHolds(2002)},
    {"CancelAtFirstImportStrip", Options([](hostsim::HostOptions& o) { o.abortAfter = 4; }), result::kUserCanceled,
     kAllFiles, 1, {}},
    {"CancelAtLastImportStrip", Options([](hostsim::HostOptions& o) { o.abortAfter = 7; }), result::kUserCanceled,
     kAllFiles, kStrips, {}},
    {"AdvanceStateFailsMidExport",
     Options([](hostsim::HostOptions& o) {
         // The export cut holds 1001 pixels, which is one row of the document.
         o.advanceStateFailAfter = 2;
         o.advanceStateFailCode = kHostCode;
     }),
     kHostCode, kExchange, 0, ExchangeHolds(1001)},
    {"AdvanceStateFailsMidImport",
     Options([](hostsim::HostOptions& o) {
         // Counted like abortAfter, where 0 to 3 fall in the export and 4 to 7 in the import. So 4
         // + 2 lands in the import where 2 lands in the export.
         o.advanceStateFailAfter = 4 + 2;
         o.advanceStateFailCode = kHostCode;
     }),
     kHostCode, kAllFiles, 2, {}},

    // Handle procedures: the host's own, or the plug-in's fallback.
    {"HandleProcsNormal", Options([](hostsim::HostOptions& o) { o.handleProcs = hostsim::HandleProcsMode::Normal; }),
     result::kSuccess, kAllFiles, kStrips, HostHandles(1)},
    {"HandleProcsAbsent", Options([](hostsim::HostOptions& o) { o.handleProcs = hostsim::HandleProcsMode::Absent; }),
     result::kSuccess, kAllFiles, kStrips, HostHandles(0)},
    {"HandleProcsVersion2",
     Options([](hostsim::HostOptions& o) { o.handleProcs = hostsim::HandleProcsMode::Version2; }), result::kSuccess,
     kAllFiles, kStrips, HostHandles(0)},
    {"HandleProcsSevenProcedures",
     Options([](hostsim::HostOptions& o) { o.handleProcs = hostsim::HandleProcsMode::Count7; }), result::kSuccess,
     kAllFiles, kStrips, HostHandles(0)},
    {"HandleProcsWithoutSetSize",
     Options([](hostsim::HostOptions& o) { o.handleProcs = hostsim::HandleProcsMode::NullSetSize; }),
     result::kSuccess, kAllFiles, kStrips, HostHandles(0)},
    {"HandleProcsWithoutLock",
     Options([](hostsim::HostOptions& o) { o.handleProcs = hostsim::HandleProcsMode::NullLock; }),
     result::kSuccess, kAllFiles, kStrips, HostHandles(0)},
    {"HandleProcsWithoutUnlock",
     Options([](hostsim::HostOptions& o) { o.handleProcs = hostsim::HandleProcsMode::NullUnlock; }),
     result::kSuccess, kAllFiles, kStrips, HostHandles(0)},
};


}  // namespace

const std::vector<FaultRow>& FaultRows() {
    // The array is copied into a function-static vector on the first call only, and later calls
    // return that same vector.
    static const std::vector<FaultRow> rows(std::begin(kRows), std::end(kRows));
    return rows;
}

// The row's name becomes the test name. Every name in kRows uses only letters and digits.
std::string RowName(const ::testing::TestParamInfo<FaultRow>& info) { return info.param.name; }

// The clause first: a message that names the right file with the wrong
// words sends the user to fix the wrong thing.
const FaultMessage* MessageFor(const std::string& row) {
    // The lookup is linear by row name. Rows with no entry, such as the success, cancel,
    // advanceState and handle-procedure rows, get nullptr.
    static const struct {
        const char* row;
        FaultMessage message;
    } kMessages[] = {
        {"ApplicationCrashesMidWrite", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ApplicationMissing", {"could not be started as", "Lumivane Studio.exe"}},
        {"ApplicationFolderMissing", {"could not be started as", "Lumivane Studio.exe"}},
        {"ApplicationIsAFolder", {"could not be started as", "Lumivane Studio.exe"}},
        {"ApplicationIsNotAProgram", {"could not be started as", "Lumivane Studio.exe"}},
        {"ProcessedImageNameTakenByAFolder", {"could not be removed", "Lumivane_Studio_Processed.ppm"}},
        {"StaleProcessedImageReadOnly", {"could not be removed", "Lumivane_Studio_Processed.ppm"}},
        {"StaleProcessedImageHeldOpen", {"could not be removed", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedImageIsAFolder", {"cannot be read. Close the program", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedImageHeldByAnotherProgram", {"cannot be read. Close the program", "Lumivane_Studio_Processed.ppm"}},
        {"SettingsMissing", {"was not found or cannot be read", "Lumivane Desk\\plugin.ini"}},
        {"SettingsIsAFolder", {"was not found or cannot be read", "Lumivane Desk\\plugin.ini"}},
        {"SettingsEmpty", {"has no usable ApplicationPath line", "Lumivane Desk\\plugin.ini"}},
        {"Settings1023Bytes", {"has no usable ApplicationPath line", "Lumivane Desk\\plugin.ini"}},
        {"SettingsLineFeedsOnly", {"has no usable ApplicationPath line", "Lumivane Desk\\plugin.ini"}},
        {"SettingsWithoutTheKey", {"has no usable ApplicationPath line", "Lumivane Desk\\plugin.ini"}},
        {"SettingsKeyInAnotherSectionOnly", {"has no usable ApplicationPath line", "Lumivane Desk\\plugin.ini"}},
        {"ProcessedEmpty", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedGarbageMagic", {"does not fit the document", "expected 16-bit RGB 1001 x 2"}},
        {"ProcessedGarbageWithoutDelimiters", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedGarbageWidth", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedWidthZero", {"does not fit the document", "found 16-bit RGB 0 x 2"}},
        {"ProcessedHeightZero", {"does not fit the document", "found 16-bit RGB 1001 x 0"}},
        {"ProcessedWidthNegative", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedHeightNegative", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedWidthBeyond32Bits", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedWidthBeyond32BitsLowBitsMatch", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedHeightBeyond32BitsLowBitsMatch", {"does not fit the document", "Lumivane_Studio_Processed.ppm"}},
        {"ProcessedOnePixelShort", {"does not fit the document", "cut short"}},
        {"WorkingFolderIsAPlainFile", {"could not be made ready", "lumivanefilter"}},
        {"ExchangeImageNameTakenByAFolder", {"could not be written", "Lumivane_Studio.ppm"}},
        {"ReadOnlyJobDescription", {"could not be written", "Data.lif"}},
        {"TempPathTooLongForTheProcessedImage", {"could not be made ready", "lumivanefilter"}},
        {"TempPathTooLongForTheExchangeImage", {"could not be made ready", "lumivanefilter"}},
    };
    for (const auto& entry : kMessages)
        if (row == entry.row) return &entry.message;
    // nullptr means the row's message is not checked through ExpectMessageSays.
    return nullptr;
}

void ExpectMessageSays(const FaultMessage& message, const std::string& text) {
    // The message must hold both the clause and the name. It must also fit in 255 bytes, so the
    // check works with byte counts.
    EXPECT_NE(text.find(message.clause), std::string::npos) << "the message does not say \"" << message.clause
                                                            << "\": " << text;
    EXPECT_NE(text.find(message.names), std::string::npos) << "the message does not name " << message.names;
    EXPECT_LE(text.size(), 255u);
    // No byte below 0x20 may appear, which rules out line breaks and tabs. Bytes of 0x80 and up
    // pass, because of the cast to unsigned char.
    for (const char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << text;
    // A '%' followed by a digit, as in "%1", fails as a leftover insert. "50%" at the end and "% "
    // both pass.
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1))
        EXPECT_FALSE(at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9') << "an unfilled insert: " << text;
}

// The helper thread starts in the constructor and runs WatchBoxesUntil(done_), storing what it
// finds in boxes_.
CBoxWatch::CBoxWatch()
    : thread_(new window_probe::CHelperThread([this] { boxes_ = window_probe::WatchBoxesUntil(done_); })) {}

// Stop in the destructor joins the thread, so it never outlives the object.
CBoxWatch::~CBoxWatch() { Stop(); }

std::vector<window_probe::SeenBox> CBoxWatch::Stop() {
    // done_ is set before the join so the watch can end. boxes_ is read only after the join, when
    // the thread has finished writing it.
    done_ = true;
    if (thread_) thread_->Join();
    return boxes_;
}

}  // namespace hardening
