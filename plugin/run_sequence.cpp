#include "plugin/run_sequence.h"

#include <string>

#include "common/error.h"
#include "common/result_codes.h"
#include "launcher/application_launch.h"
#include "launcher/application_record.h"
#include "plugin/host_record.h"
#include "plugin/image_export.h"
#include "plugin/image_import.h"
#include "plugin/run_plan.h"
#include "plugin/run_progress.h"
#include "workspace/job_description.h"
#include "workspace/paths.h"
#include "workspace/working_folder.h"

using lumivane::EPixelFormat;

namespace {

// The working folder as the user can find it when the system named none.
const char kWorkingFolderHint[] = "%TEMP%\\lumivanefilter";

}  // namespace

void Prepare(CFilterContext* context) {
    RequireContext(context);
    if (GetPixelFormat(context->filterRecord) == EPixelFormat::None) {
        context->RecordFailure(result::kUnsupportedMode, Failure(EFailureReason::DocumentUnsupported));
        return;
    }
    EnableBigCoordinates(context->filterRecord);
    // The plug-in asks the host for no buffer memory of its own.
    context->filterRecord->bufferSpace = 0;
}

namespace {

enum class EProcessedImage {
    Opened,
    Missing,     // not there at all: the application delivered nothing
    Unreadable,  // there, but refused (a folder, access denied, held open)
};

EProcessedImage OpenProcessedImage(const std::string& path, CFileStream& file) {
    if (file.Open(path, false, false)) return EProcessedImage::Opened;
    return PathExists(path) ? EProcessedImage::Unreadable : EProcessedImage::Missing;
}

// The plan, and the working folder held for this run and emptied. The lock
// stays with the caller to the end of the run.
int16_t PrepareRun(const hostapi::FilterRecord* record, CWorkingFolderLock& lock, RunPlan& plan, CFailure& why) {
    std::string folder;
    // The paths first: the lock's name is never longer than the processed
    // image's, so a folder whose paths fit always has room for it.
    if (!PrepareWorkingFolder(folder, false) || !MakeRunPlan(record, folder, plan)) {
        // A document no Prepare would pass is no fault of the folder's.
        if (GetPixelFormat(record) != EPixelFormat::None)
            why = Failure(EFailureReason::WorkingFolderUnusable, folder.empty() ? kWorkingFolderHint : folder);
        return result::kGeneralFailure;
    }
    // Another run's files are not ours to clean. The lock went with a host
    // that ended during its wait, but not the application it started: that
    // one still works on its files here.
    if (!lock.Acquire(folder) || RecordedApplicationRuns(plan.files.applicationRecordPath)) {
        why = lock.Held() || lock.HeldElsewhere() ? Failure(EFailureReason::FolderHeld)
                                                  : Failure(EFailureReason::WorkingFolderUnusable, folder);
        return result::kOpenFailed;
    }
    DeleteFolderFiles(folder);
    // A processed image that outlived the clean-up (read-only, held open, a
    // folder) would be taken for this run's answer: stop before anything.
    if (PathExists(plan.files.processedImagePath)) {
        why = Failure(EFailureReason::ProcessedImageLeftOver, plan.files.processedImagePath);
        return result::kOpenFailed;
    }
    return result::kSuccess;
}

// Exchange image and job description; false when the run stops here. The
// exchange image is closed whatever the export achieved.
bool Export(CFilterContext& context, const RunPlan& plan, CRunProgress& progress) {
    CFileStream exchange;
    if (!exchange.Open(plan.files.exchangeImagePath, true, true)) {
        context.RecordFailure(result::kOpenFailed, Failure(EFailureReason::FileNotWritten,
                                                           plan.files.exchangeImagePath, LastSystemError()));
        return false;
    }
    CFailure why;
    int16_t exported = WriteExchangeImage(plan, *context.filterRecord, exchange, progress);
    // Only a write that failed is the disk's doing; the host's and the
    // user's codes speak for themselves.
    if (exported == result::kWriteFailed)
        why = Failure(EFailureReason::FileNotWritten, plan.files.exchangeImagePath, LastSystemError());
    if (exported == result::kSuccess) {
        exported = WriteJobDescription(plan.files);
        if (exported != result::kSuccess)
            why = Failure(EFailureReason::FileNotWritten, plan.files.jobFilePath, LastSystemError());
    }
    const bool written = context.RecordFailure(exported, why);
    const bool closed = context.RecordResult(exchange.Close() ? result::kSuccess : result::kGeneralFailure);
    return written && closed;
}

void Import(CFilterContext& context, const RunPlan& plan, CRunProgress& progress) {
    CFileStream processed;
    switch (OpenProcessedImage(plan.files.processedImagePath, processed)) {
    case EProcessedImage::Missing:
        progress.Finish();
        return;  // the application delivered nothing: no pixels, no error
    case EProcessedImage::Unreadable:
        context.RecordFailure(result::kOpenFailed,
                              Failure(EFailureReason::ProcessedImageUnreadable, plan.files.processedImagePath));
        return;
    case EProcessedImage::Opened:
        break;
    }
    CFailure why;
    const bool imported =
        context.RecordFailure(ReadProcessedImage(plan, *context.filterRecord, processed, progress, &why), why);
    if (context.RecordResult(processed.Close() ? result::kSuccess : result::kGeneralFailure) && imported)
        progress.Finish();
}

// The whole run; the working folder is held until it returns, whichever
// way it ends.
void Run(CFilterContext& context) {
    CWorkingFolderLock lock;
    RunPlan plan;
    CFailure why;
    if (!context.RecordFailure(PrepareRun(context.filterRecord, lock, plan, why), why)) return;
    // A launch that cannot happen is told before the first pixel: the user
    // would otherwise wait for an export that leads nowhere.
    LaunchCommand command;
    if (!context.RecordFailure(PrepareLaunch(plan.files.jobFilePath, command, &why), why)) return;
    CRunProgress progress(context.filterRecord->progressProc, plan.extent);
    if (!Export(context, plan, progress)) return;
    const int16_t launched = StartApplication(command, plan.files.applicationRecordPath, true, &why);
    if (context.RecordFailure(launched, why)) Import(context, plan, progress);
}

}  // namespace

void Start(CFilterContext* context) {
    RequireContext(context);
    Run(*context);
    ClearRequests(context->filterRecord);
}

void ContinueOrFinish(CFilterContext* context) {
    RequireContext(context);
    ClearRequests(context->filterRecord);
}
