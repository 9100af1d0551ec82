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

bool PrepareImagePath(CFilterContext* context, NameOperation getName, char (&field)[kPathSize]) {
    FillBytes(field, kPathSize, 0);
    std::string folder;
    std::string name;
    if (!PrepareWorkingFolder(folder, true)) return false;
    if (!(context->*getName)(name)) return false;
    return StorePath(field, JoinPath(folder, name));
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

int16_t PathResult(bool prepared) { return prepared ? result::kSuccess : result::kGeneralFailure; }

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
    // ends without pixels and without an error.
    if (context->OpenProcessedFile() != result::kSuccess) return;
    context->RecordResult(context->ReadProcessedImage());
    context->RecordResult(context->CloseProcessedFile());
}

}  // namespace

void Start(CFilterContext* context) {
    RequireContext(context);
    const bool opened =
        context->RecordResult(PathResult(PrepareImagePath(context, &CFilterContext::GetExchangeImageName,
                                                          context->exchangeImagePath))) &&
        context->RecordResult(PathResult(PrepareImagePath(context, &CFilterContext::GetProcessedImageName,
                                                          context->processedImagePath))) &&
        context->RecordResult(context->OpenExchangeFile());
    if (opened) RunFromOpenExchangeFile(context);
    context->RecordResult(ClearRequests(context));
}

void ContinueOrFinish(CFilterContext* context) {
    RequireContext(context);
    context->RecordResult(ClearRequests(context));
}
