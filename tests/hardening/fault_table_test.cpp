// Faults end to end: the real .8bf in the host simulator, one fault a row.
// Every row must end with its result code, leave nothing open or requested
// or locked behind it, and leave a host in which the next run succeeds.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/hardening/run_checks.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_barrier.h"
#include "workspace/paths.h"

using hostsim::Format;
using hostsim::Image;

namespace hardening {
namespace {

const int16_t kHostCode = -7777;  // advanceState's own failure code

class FaultTable;
e2e::ProcessedFile PassThroughFile(const Image& document);
using Step = std::function<void(FaultTable&)>;

struct FaultRow {
    const char* name;
    Step arrange;
    int16_t expected;
    unsigned files;    // RunFiles left in the working folder
    size_t delivered;  // strips handed back to the host
    Step check;        // what else this fault must leave behind
};

void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class FaultTable : public e2e::RunFixture, public ::testing::WithParamInterface<FaultRow> {
public:
    using RunFixture::DeliverFile;
    using RunFixture::SetMode;

    hostsim::HostSimulator& Sim() { return sim; }
    const Image& Document() const { return document_; }
    std::string Temp() const { return temp_; }
    std::string Working() const { return temp_ + "lumivanefilter\\"; }
    std::string Exchange() const { return Working() + ExchangeName(kFormat); }
    std::string Job() const { return Working() + JobName(); }
    std::string RecordPath() const { return testing_support::PrivateTempFolder() + "command-line.txt"; }

    void WriteSettings(const std::string& text) {
        ASSERT_TRUE(testing_support::WriteFileText(e2e::SettingsFilePath(), text));
    }

    // The stand-in writes its command line to RecordPath(), then passes
    // the image through.
    void RecordCommandLine() {
        DeleteFileA(RecordPath().c_str());
        SetMode("record");
        SetEnvironmentVariableA("LUMIVANE_STANDIN_RECORD", RecordPath().c_str());
    }

    void DeliverProcessed(const e2e::ProcessedFile& file) {
        const std::string path = testing_support::PrivateTempFolder() + "crafted-processed.bin";
        const std::vector<uint8_t> bytes = e2e::MakeProcessedFile(file);
        ASSERT_TRUE(testing_support::WriteFileBytes(path, bytes.data(), bytes.size()));
        DeliverFile(path);
    }

    // A temp folder of this program's own, made fresh (with trailing backslash).
    void UseTempFolder(const std::string& folder) {
        testing_support::RemoveTree(RemoveTrailingBackslash(folder));
        CreateNestedFolder(folder);
        temp_ = folder;
        SetTempFolder(folder);
    }

    // A folder where the run wants a file (the last run's file goes first).
    void FolderInPlaceOf(const std::string& path) {
        CreateDirectoryA(Working().c_str(), nullptr);
        DeleteFileA(path.c_str());
        ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    }

    // The read-only attribute keeps writers out for the run (see
    // CWriterBarrier for why it takes more than the attribute under Wine).
    void KeepWritersOut(const std::string& path) {
        barrier_.reset(new testing_support::CWriterBarrier(path));
        ASSERT_TRUE(barrier_->Holds()) << path;
    }

    // A result of an earlier run, a different picture from this document,
    // that the clean-up cannot delete.
    void PlaceStaleProcessedImage() {
        e2e::ProcessedFile file = PassThroughFile(document_);
        const auto pass = file.sample;
        file.sample = [pass](int32_t x, int32_t y, int c) { return 65535.0 - pass(x, y, c); };
        const std::vector<uint8_t> bytes = e2e::MakeProcessedFile(file);
        CreateDirectoryA(Working().c_str(), nullptr);
        stale_ = Working() + ProcessedName(kFormat);
        ASSERT_TRUE(testing_support::WriteFileBytes(stale_, bytes.data(), bytes.size()));
        staleBytes_ = bytes;
    }

    void ExpectStaleImageUntouched() { EXPECT_EQ(testing_support::ReadFileBytes(stale_), staleBytes_); }

    // Open as another program holds a file: nobody may delete or open it.
    void HoldOpen(const std::string& path) {
        held_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held_, INVALID_HANDLE_VALUE) << path << " error " << GetLastError();
    }

    // Another program takes the processed image as soon as the application
    // has written and closed it, before the plug-in reads it (the stand-in
    // lingers meanwhile).
    void HoldProcessedImageOnceWritten() {
        SetEnvironmentVariableA("LUMIVANE_STANDIN_LINGER_MS", "3000");
        const std::string path = Working() + ProcessedName(kFormat);
        // The last run's image would be taken before this run's clean-up.
        DeleteFileA(path.c_str());
        ASSERT_FALSE(testing_support::FileExists(path));
        grabbed_ = false;
        holder_ = std::thread([this, path] {
            while (!stopHolding_ && held_ == INVALID_HANDLE_VALUE) {
                HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file != INVALID_HANDLE_VALUE) {
                    held_ = file;
                    grabbed_ = true;
                }
                else
                    Sleep(5);
            }
        });
    }

    bool GrabbedProcessedImage() const { return grabbed_; }

    void ReleaseHeldFile() {
        barrier_.reset();
        stopHolding_ = true;
        if (holder_.joinable()) holder_.join();
        stopHolding_ = false;
        if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
        held_ = INVALID_HANDLE_VALUE;
    }

    // The fault goes away; the host and its loaded plug-in stay.
    void RemoveFault() {
        ReleaseHeldFile();
        for (const std::string& name : ListFiles(Working()))
            SetFileAttributesA((Working() + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        for (const std::string& name : {ExchangeName(kFormat), ProcessedName(kFormat)})
            RemoveDirectoryA((Working() + name).c_str());
        temp_ = testing_support::PrivateTempFolder();
        SetTempFolder(temp_);
        WriteSettings(normalSettings_);
        SetMode("pass");
        SetEnvironmentVariableA("LUMIVANE_STANDIN_SOURCE", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_RECORD", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_LINGER_MS", nullptr);
        sim.Options().abortAfter = -1;
        sim.Options().advanceStateFailAfter = -1;
    }

protected:
    void SetUp() override {
        RunFixture::SetUp();
        if (HasFatalFailure()) return;
        const std::vector<uint8_t> settings = testing_support::ReadFileBytes(e2e::SettingsFilePath());
        normalSettings_.assign(settings.begin(), settings.end());
        temp_ = testing_support::PrivateTempFolder();
        document_ = Image::Make(kFormat, kWidth, kHeight, [](int32_t x, int32_t y, int p) {
            return double((x * 131 + y * 7919 + p * 104729) % 32769);
        });
    }

    void TearDown() override {
        RemoveFault();
        testing_support::RemoveTree(testing_support::PrivateTempFolder() + "odd");
        for (const char* name : {"crafted-processed.bin", "empty-processed.bin", "command-line.txt"})
            DeleteFileA((testing_support::PrivateTempFolder() + name).c_str());
        RunFixture::TearDown();
    }

private:
    static void CreateNestedFolder(const std::string& folder) {
        for (size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
            CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    }

    Image document_;
    std::unique_ptr<testing_support::CWriterBarrier> barrier_;
    std::string stale_;
    std::vector<uint8_t> staleBytes_;
    HANDLE held_ = INVALID_HANDLE_VALUE;
    std::thread holder_;
    std::atomic<bool> stopHolding_{false};
    std::atomic<bool> grabbed_{false};
    std::string temp_;
    std::string normalSettings_;
};

// ---- the faults ----

std::string SettingsFor(const std::string& folder) { return "[General]\r\nApplicationPath=" + folder + "\r\n"; }

// plugin.ini of exactly `size` bytes that names the stand-in.
std::string SettingsOfSize(size_t size) {
    const std::string lines = SettingsFor(e2e::StandinFolder());
    const std::string key = "Padding=";
    return lines + key + std::string(size - lines.size() - key.size() - 2, 'x') + "\r\n";
}

Step Settings(std::function<std::string()> text) {
    return [text](FaultTable& t) { t.WriteSettings(text()); };
}

e2e::ProcessedFile PassThroughFile(const Image& document) {
    e2e::ProcessedFile file;
    file.width = kWidth;
    file.height = kHeight;
    file.sample = [&document](int32_t x, int32_t y, int c) {
        return double(e2e::ExportSample(kFormat, document.Sample(x, y, c)));
    };
    return file;
}

// A processed image with the header given verbatim and a full raster.
Step ProcessedHeader(std::string header) {
    return [header](FaultTable& t) {
        e2e::ProcessedFile file = PassThroughFile(t.Document());
        file.headerOverride = header;
        t.DeliverProcessed(file);
    };
}

Step Processed(std::function<void(e2e::ProcessedFile&)> change) {
    return [change](FaultTable& t) {
        e2e::ProcessedFile file = PassThroughFile(t.Document());
        change(file);
        t.DeliverProcessed(file);
    };
}

Step Options(std::function<void(hostsim::HostOptions&)> change) {
    return [change](FaultTable& t) { change(t.Sim().Options()); };
}

// A temp folder whose path, with its trailing backslash, is `length` long:
// "lumivanefilter\" and a file name make the paths of the run 23 (job),
// 34 (exchange image) and 44 (processed image) characters longer.
std::string TempFolderOfLength(size_t length) {
    std::string folder = testing_support::PrivateTempFolder() + "odd\\";
    while (length - folder.size() > 61) folder += std::string(50, 'd') + "\\";
    folder += std::string(length - folder.size() - 1, 'e') + "\\";
    return folder;
}

Step LongTemp(size_t length) {
    return [length](FaultTable& t) { t.UseTempFolder(TempFolderOfLength(length)); };
}

// A letter outside ASCII that the ANSI code page holds ("é" in 1252).
std::string AnsiLetter() {
    if (GetACP() == CP_UTF8) return "\xC3\xA9";
    for (int byte = 0xE9; byte != 0xE8; byte = byte == 0xFF ? 0xC0 : byte + 1) {
        const char text[2] = {char(byte), 0};
        wchar_t wide[2] = {};
        char back[4] = {};
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, 1, wide, 2) == 1 && wide[0] >= 0x80 &&
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, back, 4, nullptr, nullptr) == 1 &&
            back[0] == text[0])
            return text;
    }
    return "\xE9";
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The export stopped after `pixels`: what it wrote is the exact beginning
// of the whole exchange image.
Step ExchangeHolds(size_t pixels) {
    return [pixels](FaultTable& t) {
        const std::vector<uint8_t> file = testing_support::ReadFileBytes(t.Exchange());
        std::vector<uint8_t> expected = e2e::ExpectedExchangeFile(t.Document());
        expected.resize(kHeaderBytes + pixels * 6);
        EXPECT_EQ(file, expected);
    };
}

Step ApplicationNotStarted() {
    return [](FaultTable& t) { EXPECT_FALSE(testing_support::FileExists(t.RecordPath())) << "application started"; };
}

Step HostHandles(size_t live) {
    return [live](FaultTable& t) {
        EXPECT_EQ(t.Sim().Handles().LiveHandles(), live);
        EXPECT_NE(t.Sim().Data(), 0);
    };
}

// Start's launch failure leaves the system's reason, which names what is
// missing (and so is never the one for which a run is made again). Wine says
// "file not found" for a missing folder too, where Windows says "path".
Step LaunchRefusedAsMissing() {
    return [](FaultTable& t) {
        ASSERT_FALSE(t.Sim().Calls().empty());
        EXPECT_EQ(t.Sim().Calls().back().selector, hostapi::filterSelectorStart);
        const uint32_t error = t.Sim().Calls().back().systemError;
        EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
    };
}

const FaultRow kRows[] = {
    // The application.
    {"ApplicationCrashesMidWrite", [](FaultTable& t) { t.SetMode("crash"); }, result::kReadFailed, kAllFiles, 0, {}},
    {"ApplicationMissing",
     [](FaultTable& t) {
         const std::string empty = testing_support::PrivateTempFolder() + "odd\\no application";
         CreateDirectoryA((testing_support::PrivateTempFolder() + "odd").c_str(), nullptr);
         CreateDirectoryA(empty.c_str(), nullptr);
         t.WriteSettings(SettingsFor(empty));
     },
     result::kLaunchFailed, kExchange | kJob, 0, LaunchRefusedAsMissing()},
    {"ApplicationFolderMissing",
     Settings([] { return SettingsFor(testing_support::PrivateTempFolder() + "odd\\gone"); }),
     result::kLaunchFailed, kExchange | kJob, 0, LaunchRefusedAsMissing()},
    // Whatever takes the processed image's name before the run would be read
    // as this run's answer: the run stops before the application starts.
    {"ProcessedImageNameTakenByAFolder",
     [](FaultTable& t) {
         t.FolderInPlaceOf(t.Working() + ProcessedName(kFormat));
         t.RecordCommandLine();
     },
     result::kOpenFailed, kNoFiles, 0, ApplicationNotStarted()},
    // An earlier run's inverted result, read-only, and an application that
    // delivers nothing: the old picture must not reach the document.
    {"StaleProcessedImageReadOnly",
     [](FaultTable& t) {
         t.PlaceStaleProcessedImage();
         ASSERT_TRUE(SetFileAttributesA((t.Working() + ProcessedName(kFormat)).c_str(), FILE_ATTRIBUTE_READONLY));
         t.SetMode("nothing");
     },
     result::kOpenFailed, kProcessed, 0,
     [](FaultTable& t) {
         t.ExpectStaleImageUntouched();
         EXPECT_FALSE(testing_support::FileExists(t.Exchange())) << "nothing exported";
     }},
    {"StaleProcessedImageHeldOpen",
     [](FaultTable& t) {
         t.PlaceStaleProcessedImage();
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
     kExchange | kJob, 0, {}},
    {"SettingsEmpty", Settings([] { return std::string(); }), result::kLaunchFailed, kExchange | kJob, 0, {}},
    {"Settings1023Bytes", Settings([] { return SettingsOfSize(1023); }), result::kLaunchFailed, kExchange | kJob, 0,
     {}},
    {"Settings1022Bytes", Settings([] { return SettingsOfSize(1022); }), result::kSuccess, kAllFiles, kStrips, {}},
    {"SettingsLineFeedsOnly",
     Settings([] { return "[General]\nApplicationPath=" + e2e::StandinFolder() + "\n"; }), result::kLaunchFailed,
     kExchange | kJob, 0, {}},
    {"SettingsWithoutTheKey",
     Settings([] { return "[General]\r\nApplicationFolder=" + e2e::StandinFolder() + "\r\n"; }),
     result::kLaunchFailed, kExchange | kJob, 0, {}},
    {"SettingsKeyInAnotherSectionOnly",
     Settings([] { return "[Other]\r\nApplicationPath=" + e2e::StandinFolder() + "\r\n"; }), result::kLaunchFailed,
     kExchange | kJob, 0, {}},
    // The look-up runs on past the next section line.
    {"SettingsKeyInALaterSection",
     Settings([] { return "[General]\r\nVersion=1\r\n[Other]\r\nApplicationPath=" + e2e::StandinFolder() + "\r\n"; }),
     result::kSuccess, kAllFiles, kStrips, {}},

    // The processed image.
    {"ProcessedEmpty",
     [](FaultTable& t) {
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
         t.UseTempFolder(testing_support::PrivateTempFolder() + "odd\\plain file\\");
         ASSERT_TRUE(testing_support::WriteFileText(t.Temp() + "lumivanefilter", "not a folder"));
     },
     result::kOpenFailed, kNoFiles, 0,
     [](FaultTable& t) {
         EXPECT_EQ(ListFiles(t.Temp()), std::vector<std::string>{"lumivanefilter"});
         EXPECT_EQ(ReadText(t.Temp() + "lumivanefilter"), "not a folder");
         EXPECT_TRUE(testing_support::CanRename(t.Temp() + "lumivanefilter"));
     }},
    {"ExchangeImageNameTakenByAFolder",
     [](FaultTable& t) {
         t.FolderInPlaceOf(t.Exchange());
         t.RecordCommandLine();
     },
     result::kOpenFailed, kNoFiles, 0,
     [](FaultTable& t) { EXPECT_FALSE(testing_support::FileExists(t.RecordPath())) << "the application was started"; }},
    {"ReadOnlyJobDescription",
     [](FaultTable& t) {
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
         t.UseTempFolder(testing_support::PrivateTempFolder() + "odd\\a b & caf" + AnsiLetter() + "\\");
         t.RecordCommandLine();
     },
     result::kSuccess, kAllFiles, kStrips,
     [](FaultTable& t) {
         const std::string folder = t.Temp() + "lumivanefilter";
         const std::string job = ReadText(t.Job());
         EXPECT_NE(job.find("<ImportPath>" + folder + "</ImportPath>"), std::string::npos) << job;
         EXPECT_NE(job.find("<ExportPath>" + folder + "</ExportPath>"), std::string::npos) << job;
         const std::string line = ReadText(t.RecordPath());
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
         o.advanceStateFailAfter = 2;
         o.advanceStateFailCode = kHostCode;
     }),
     kHostCode, kExchange, 0, ExchangeHolds(1001)},
    {"AdvanceStateFailsMidImport",
     Options([](hostsim::HostOptions& o) {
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

TEST_P(FaultTable, EndsWithItsCodeAndTheHostGoesOn) {
    const FaultRow& row = GetParam();
    Sim().SetImage(Document());
    row.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());

    const int16_t code = RunFilter();
    ReleaseHeldFile();
    std::printf("[ fault    ] %-44s %d\n", row.name, code);
    RecordProperty("result", code);
    EXPECT_EQ(code, row.expected);
    ExpectRunEndState(Sim(), Working(), RunFileNames(row.files, kFormat));
    EXPECT_EQ(DeliveredStrips(Sim(), kStrips), row.delivered);
    // Whatever was delivered is the document passed through.
    EXPECT_TRUE(hostsim::Compare(Sim().Output(), Document()).same);
    if (row.check) row.check(*this);

    RemoveFault();
    Sim().SetImage(Document());
    EXPECT_EQ(RunFilter(), result::kSuccess) << "the run after the fault";
    ExpectRunEndState(Sim(), Working(), RunFileNames(kAllFiles, kFormat));
    EXPECT_EQ(DeliveredStrips(Sim(), kStrips), kStrips);
    EXPECT_TRUE(hostsim::Compare(Sim().Output(), Document()).same);
}

// What the host's message must name for a fault the user can act on; null
// for the faults that keep their code (the host's own failures, a cancel,
// runs that succeed).
const char* MessageNames(const std::string& row) {
    static const struct {
        const char* row;
        const char* names;
    } kMessages[] = {
        {"ApplicationCrashesMidWrite", "Lumivane_Studio_Processed.ppm"},
        {"ApplicationMissing", "Lumivane Studio.exe"},
        {"ApplicationFolderMissing", "Lumivane Studio.exe"},
        {"ProcessedImageNameTakenByAFolder", "Lumivane_Studio_Processed.ppm"},
        {"StaleProcessedImageReadOnly", "Lumivane_Studio_Processed.ppm"},
        {"StaleProcessedImageHeldOpen", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedImageIsAFolder", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedImageHeldByAnotherProgram", "Lumivane_Studio_Processed.ppm"},
        {"SettingsMissing", "Lumivane Desk\\plugin.ini"},
        {"SettingsEmpty", "Lumivane Desk\\plugin.ini"},
        {"Settings1023Bytes", "Lumivane Desk\\plugin.ini"},
        {"SettingsLineFeedsOnly", "Lumivane Desk\\plugin.ini"},
        {"SettingsWithoutTheKey", "ApplicationPath"},
        {"SettingsKeyInAnotherSectionOnly", "ApplicationPath"},
        {"ProcessedEmpty", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedGarbageMagic", "expected 16-bit RGB 1001 x 2"},
        {"ProcessedGarbageWithoutDelimiters", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedGarbageWidth", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedWidthZero", "found 16-bit RGB 0 x 2"},
        {"ProcessedHeightZero", "found 16-bit RGB 1001 x 0"},
        {"ProcessedWidthNegative", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedHeightNegative", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedWidthBeyond32Bits", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedWidthBeyond32BitsLowBitsMatch", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedHeightBeyond32BitsLowBitsMatch", "Lumivane_Studio_Processed.ppm"},
        {"ProcessedOnePixelShort", "cut short"},
        {"WorkingFolderIsAPlainFile", "lumivanefilter"},
        {"ExchangeImageNameTakenByAFolder", "Lumivane_Studio.ppm"},
        {"ReadOnlyJobDescription", "Data.lif"},
        {"TempPathTooLongForTheProcessedImage", "lumivanefilter"},
        {"TempPathTooLongForTheExchangeImage", "lumivanefilter"},
    };
    for (const auto& message : kMessages)
        if (row == message.row) return message.names;
    return nullptr;
}

// The same faults with the host offering its own string: a failure the user
// can act on is told there (-30904 and a text that names the file, folder or
// figures it is about), every other one keeps its code and leaves the string
// untouched. The host checks the bytes after the string.
TEST_P(FaultTable, TellsTheUserWhatToFixWhenTheHostOffersAString) {
    const FaultRow& row = GetParam();
    const char* names = MessageNames(row.name);
    Sim().Options().errorString = true;
    Sim().SetImage(Document());
    row.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());

    const int16_t code = RunFilter();
    ReleaseHeldFile();
    const std::string text = Sim().ErrorText();
    std::printf("[ message  ] %-44s %d %s\n", row.name, code, text.c_str());
    if (names != nullptr) {
        EXPECT_EQ(code, result::kReportString);
        EXPECT_NE(text.find(names), std::string::npos) << "the message does not name " << names;
        EXPECT_LE(text.size(), 255u);
        for (const char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << text;
    } else {
        EXPECT_EQ(code, row.expected);
        EXPECT_FALSE(Sim().ErrorStringWritten()) << text;
    }
    EXPECT_TRUE(Sim().Violations().empty()) << Sim().ViolationText();
    ExpectRunEndState(Sim(), Working(), RunFileNames(row.files, kFormat));
}

INSTANTIATE_TEST_SUITE_P(Hardening, FaultTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<FaultRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hardening
