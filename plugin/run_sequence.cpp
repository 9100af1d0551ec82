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

void Prepare(CFilterContext* context) {
    RequireContext(context);
    if (GetPixelFormat(context->filterRecord) == EPixelFormat::None) {
        context->RecordResult(result::kUnsupportedMode);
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
int16_t PrepareRun(const hostapi::FilterRecord* record, CWorkingFolderLock& lock, RunPlan& plan) {
    std::string folder;
    // The paths first: the lock's name is never longer than the processed
    // image's, so a folder whose paths fit always has room for it.
    if (!PrepareWorkingFolder(folder, false) || !MakeRunPlan(record, folder, plan)) return result::kGeneralFailure;
    // Another run's files are not ours to clean.
    if (!lock.Acquire(folder)) return result::kOpenFailed;
    // The lock went with a host that ended during its wait, but not the
    // application it started: that one still works on its files here.
    if (RecordedApplicationRuns(plan.files.applicationRecordPath)) return result::kOpenFailed;
    DeleteFolderFiles(folder);
    // A processed image that outlived the clean-up (read-only, held open, a
    // folder) would be taken for this run's answer: stop before anything.
    if (PathExists(plan.files.processedImagePath)) return result::kOpenFailed;
    return result::kSuccess;
}

// Exchange image and job description; false when the run stops here. The
// exchange image is closed whatever the export achieved.
bool Export(CFilterContext& context, const RunPlan& plan, CRunProgress& progress) {
    CFileStream exchange;
    if (!context.RecordResult(exchange.Open(plan.files.exchangeImagePath, true, true) ? result::kSuccess
                                                                                      : result::kOpenFailed))
        return false;
    int16_t exported = WriteExchangeImage(plan, *context.filterRecord, exchange, progress);
    if (exported == result::kSuccess) exported = WriteJobDescription(plan.files);
    const bool written = context.RecordResult(exported);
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
        context.RecordResult(result::kOpenFailed);
        return;
    case EProcessedImage::Opened:
        break;
    }
    const bool imported = context.RecordResult(ReadProcessedImage(plan, *context.filterRecord, processed, progress));
    if (context.RecordResult(processed.Close() ? result::kSuccess : result::kGeneralFailure) && imported)
        progress.Finish();
}

// The whole run; the working folder is held until it returns, whichever
// way it ends.
void Run(CFilterContext& context) {
    CWorkingFolderLock lock;
    RunPlan plan;
    if (!context.RecordResult(PrepareRun(context.filterRecord, lock, plan))) return;
    CRunProgress progress(context.filterRecord->progressProc, plan.extent);
    if (Export(context, plan, progress) &&
        context.RecordResult(LaunchApplication(plan.files.jobFilePath, plan.files.applicationRecordPath, true)))
        Import(context, plan, progress);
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
