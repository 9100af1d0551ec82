// The selector handlers: Prepare classifies the document, Start is the whole
// run, Continue and Finish only withdraw the requests.
#include <string>

#include "common/error.h"
#include "common/result_codes.h"
#include "common/text.h"
#include "launcher/application_launch.h"
#include "plugin/filter_context.h"
#include "workspace/paths.h"
#include "workspace/working_folder.h"

namespace {

// A path that does not fit is refused rather than cut: a cut path would make
// the plug-in write one file while the job description names another.
bool StorePath(char (&field)[kPathSize], const std::string& path) {
    if (path.size() >= static_cast<size_t>(kPathSize)) return false;
    CopyString(field, kPathSize, path.c_str());
    return true;
}

typedef bool (CFilterContext::*NameOperation)(std::string&);

bool StoreImagePath(CFilterContext* context, const std::string& folder, NameOperation getName,
                    char (&field)[kPathSize]) {
    std::string name;
    return (context->*getName)(name) && StorePath(field, JoinPath(folder, name));
}

}  // namespace

int16_t ClearRequests(CFilterContext* context) {
    if (context == nullptr || context->filterRecord == nullptr) return result::kGeneralFailure;
    const PlaneRect empty = {0, 0, 0, 0, 0, 0};
    SetInRect(context->filterRecord, empty);
    SetOutRect(context->filterRecord, empty);
    SetMaskRect(context->filterRecord, empty);
    return result::kSuccess;
}

void Prepare(CFilterContext* context) {
    RequireContext(context);
    if (GetPixelFormat(context->filterRecord) == None) {
        context->RecordResult(result::kUnsupportedMode);
        return;
    }
    EnableBigCoordinates(context->filterRecord);
    // The plug-in asks the host for no buffer memory of its own.
    context->filterRecord->bufferSpace = 0;
}

namespace {

// The working folder, held and emptied for this run, the two image paths,
// and the exchange image opened. The lock stays held by the caller.
int16_t PrepareRun(CFilterContext* context, CWorkingFolderLock& lock) {
    FillBytes(context->exchangeImagePath, kPathSize, 0);
    FillBytes(context->processedImagePath, kPathSize, 0);
    std::string folder;
    // The paths first: the lock's name is never longer than the processed
    // image's, so a folder whose paths fit always has room for it.
    if (!PrepareWorkingFolder(folder, false) ||
        !StoreImagePath(context, folder, &CFilterContext::GetExchangeImageName, context->exchangeImagePath) ||
        !StoreImagePath(context, folder, &CFilterContext::GetProcessedImageName, context->processedImagePath))
        return result::kGeneralFailure;
    // Another run's files are not ours to clean.
    if (!lock.Acquire(folder)) return result::kOpenFailed;
    DeleteFolderFiles(folder);
    // A processed image that outlived the clean-up (read-only, held open, a
    // folder) would be taken for this run's answer: stop before anything.
    if (PathExists(context->processedImagePath)) return result::kOpenFailed;
    return context->OpenExchangeFile();
}

// Export, job description, application, import: Start's steps once the
// exchange image is open.
void RunFromOpenExchangeFile(CFilterContext* context) {
    int16_t exported = context->WriteExchangeImage();
    if (exported == result::kSuccess) exported = context->WriteJobDescription();
    const bool written = context->RecordResult(exported);
    // The exchange image is closed whatever the export achieved.
    const bool closed = context->RecordResult(context->CloseExchangeFile());
    if (!written || !closed) return;
    if (!context->RecordResult(LaunchApplication(context->jobFilePath, true))) return;
    // No processed image means the application delivered nothing: the run
    // ends without pixels and without an error. One that is there but cannot
    // be opened is an error.
    bool missing = false;
    const int16_t opened = context->OpenProcessedFile(missing);
    if (missing || !context->RecordResult(opened)) return;
    context->RecordResult(context->ReadProcessedImage());
    context->RecordResult(context->CloseProcessedFile());
}

}  // namespace

void Start(CFilterContext* context) {
    RequireContext(context);
    CWorkingFolderLock lock;  // held to the end of the run, released on every way out
    if (context->RecordResult(PrepareRun(context, lock))) RunFromOpenExchangeFile(context);
    context->RecordResult(ClearRequests(context));
}

void ContinueOrFinish(CFilterContext* context) {
    RequireContext(context);
    context->RecordResult(ClearRequests(context));
}
