// Why a run failed, for a reason the user can act on: what the host shows
// when it offers a text of its own for the plug-in's message. A failure
// without a reason reaches the host as its result code only.
#pragma once
#include <cstdint>
#include <string>

enum class EFailureReason : uint8_t {
    None,
    SettingsMissing,          // plugin.ini missing or not opened; subject: its path
    SettingsWithoutFolder,    // plugin.ini read, no usable line; subject: its path; detail: the key
    ApplicationNotStarted,    // subject: the executable's path; systemError
    WaitFailed,               // systemError
    WorkingFolderUnusable,    // subject: the folder (empty when no temp folder)
    FolderHeld,               // another run holds the working folder
    ProcessedImageLeftOver,   // subject: the earlier result the clean-up kept
    ProcessedImageUnreadable, // subject: the result that cannot be read
    FileNotWritten,           // subject: the exchange image or job; systemError
    ProcessedImageMismatch,   // subject: the result; detail: found; expected
    DocumentUnsupported,      // Prepare: a mode or depth not carried
};

struct CFailure {
    EFailureReason reason = EFailureReason::None;
    std::string subject;
    std::string detail;
    std::string expected;
    uint32_t systemError = 0;

    bool Known() const { return reason != EFailureReason::None; }
};

// A failure and what the user needs to find its cause.
inline CFailure Failure(EFailureReason reason, const std::string& subject = std::string(), uint32_t systemError = 0,
                        const std::string& detail = std::string(), const std::string& expected = std::string()) {
    CFailure failure;
    failure.reason = reason;
    failure.subject = subject;
    failure.detail = detail;
    failure.expected = expected;
    failure.systemError = systemError;
    return failure;
}

// Hands `failure` to a caller that asked why (a non-null `why`).
inline void Note(CFailure* why, const CFailure& failure) {
    if (why != nullptr) *why = failure;
}

// The system's last error code of the calling thread (errno natively).
uint32_t LastSystemError();
