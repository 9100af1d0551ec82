// The failure's message into the host's string: the string table's clause,
// the system's own words for an error code.
#include <windows.h>

#include <cstring>

#include "host/failure_message.h"
#include "host/module_handle.h"
#include "resources/resource_ids.h"

namespace {

UINT StringId(EFailureReason reason) {
    switch (reason) {
    case EFailureReason::SettingsMissing: return LUMIVANE_FAILURE_SETTINGS_MISSING_ID;
    case EFailureReason::SettingsWithoutFolder: return LUMIVANE_FAILURE_SETTINGS_WITHOUT_FOLDER_ID;
    case EFailureReason::ApplicationNotStarted: return LUMIVANE_FAILURE_APPLICATION_NOT_STARTED_ID;
    case EFailureReason::WaitFailed: return LUMIVANE_FAILURE_WAIT_FAILED_ID;
    case EFailureReason::WorkingFolderUnusable: return LUMIVANE_FAILURE_WORKING_FOLDER_ID;
    case EFailureReason::FolderHeld: return LUMIVANE_FAILURE_FOLDER_HELD_ID;
    case EFailureReason::ProcessedImageLeftOver: return LUMIVANE_FAILURE_LEFT_OVER_ID;
    case EFailureReason::ProcessedImageUnreadable: return LUMIVANE_FAILURE_UNREADABLE_ID;
    case EFailureReason::FileNotWritten: return LUMIVANE_FAILURE_NOT_WRITTEN_ID;
    case EFailureReason::ProcessedImageMismatch: return LUMIVANE_FAILURE_MISMATCH_ID;
    case EFailureReason::DocumentUnsupported: return LUMIVANE_FAILURE_UNSUPPORTED_ID;
    case EFailureReason::None: break;
    }
    return 0;
}

// The system's sentence for an error, without its line end and full stop
// (the clause goes on after it); the number when the system has none.
std::string SystemReason(uint32_t error, const std::string& subject) {
    if (error == 0) return std::string();
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0, text, sizeof text, nullptr);
    std::string reason(text, length < sizeof text ? length : 0);
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' ' ||
                               reason.back() == '.'))
        reason.pop_back();
    // An insert left as %1 would show as such: "Bad EXE format for %1".
    reason = FillSystemInserts(reason, subject);
    if (reason.empty()) reason = "system error " + std::to_string(error);
    return reason;
}

}  // namespace

std::string LoadTableString(unsigned int id) {
    char text[1024] = {};
    const int length = LoadStringA(static_cast<HINSTANCE>(GetModuleInstance()), id, text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

bool LoadFailureClause(const CFailure& failure, std::string& clause) {
    const UINT id = StringId(failure.reason);
    if (id == 0) return false;
    const std::string pattern = LoadTableString(id);
    if (pattern.empty()) return false;
    clause = ComposeFailureMessage(pattern, failure, SystemReason(failure.systemError, failure.subject));
    return true;
}

bool WriteFailureMessage(void* hostString, const CFailure& failure) {
    std::string text;
    if (hostString == nullptr || !LoadFailureClause(failure, text)) return false;
    unsigned char* bytes = static_cast<unsigned char*>(hostString);
    const size_t count = text.size() < kHostMessageLimit ? text.size() : kHostMessageLimit;
    bytes[0] = static_cast<unsigned char>(count);
    std::memcpy(bytes + 1, text.data(), count);
    return true;
}
