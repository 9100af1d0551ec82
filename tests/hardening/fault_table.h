// The fault table: one fault a row, run end to end with the real .8bf in
// the host simulator. Every host runs the same rows: Adobe's (this program
// as Photoshop.exe) and one that shows none of the plug-in's messages.
#pragma once
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/hardening/run_checks.h"
#include "tests/support/message_box_watch.h"
#include "tests/support/test_support.h"
#include "tests/support/test_threads.h"
#include "tests/support/writer_barrier.h"
#include "workspace/paths.h"

namespace hardening {

using hostsim::Format;
using hostsim::Image;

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

inline void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class FaultTable : public e2e::RunFixture, public ::testing::WithParamInterface<FaultRow> {
public:
    using RunFixture::DeliverFile;
    using RunFixture::RunFilter;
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
        LUMIVANE_CASE_STARTS_THREADS();
        SetEnvironmentVariableA("LUMIVANE_STANDIN_LINGER_MS", "3000");
        const std::string path = Working() + ProcessedName(kFormat);
        // The last run's image would be taken before this run's clean-up.
        DeleteFileA(path.c_str());
        ASSERT_FALSE(testing_support::FileExists(path));
        grabbed_ = false;
        testing_support::NoteThreadStart();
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
        RemoveDirectoryA(e2e::SettingsFilePath().c_str());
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

const std::vector<FaultRow>& FaultRows();
std::string RowName(const ::testing::TestParamInfo<FaultRow>& info);

// What the user must read for a fault they can act on: the clause of its
// reason, and the file, folder or figures it is about. Null for the faults
// that keep their code (the host's own failures, a cancel, runs that succeed).
struct FaultMessage {
    const char* clause;
    const char* names;
};
const FaultMessage* MessageFor(const std::string& row);
// `text` says what `message` asks for, within the host's 255 characters,
// every character printable, no system insert (%1) left unfilled.
void ExpectMessageSays(const FaultMessage& message, const std::string& text);

// Every box this process shows while the object lives, read and closed
// from a thread of its own, so that a run that shows one never blocks: for
// boxes of other threads (window_probe::CBoxesOfThisThread sees this one's).
class CBoxWatch {
public:
    CBoxWatch();
    ~CBoxWatch();
    // Stops watching and hands over what was seen, in order.
    std::vector<window_probe::SeenBox> Stop();
    CBoxWatch(const CBoxWatch&) = delete;
    CBoxWatch& operator=(const CBoxWatch&) = delete;

private:
    std::atomic<bool> done_{false};
    std::vector<window_probe::SeenBox> boxes_;
    std::unique_ptr<window_probe::CHelperThread> thread_;
};

}  // namespace hardening
