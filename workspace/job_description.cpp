#include <string>

#include "common/result_codes.h"
#include "common/text.h"
#include "plugin/filter_context.h"
#include "workspace/paths.h"
#include "workspace/working_folder.h"
#include "workspace/xml_writer.h"

namespace {
const char* GetPluginTypeText(int32_t pluginKind) {
    switch (pluginKind) {
        case kPluginExport:
            return "EXPORT";
        case kPluginFilter:
            return "FILTER";
        default:
            return "UNKNOWN";
    }
}
}  // namespace

int16_t CFilterContext::WriteJobDescription() {
    RequireContext(this);
    std::string folder;
    if (!PrepareWorkingFolder(folder, false)) return result::kGeneralFailure;
    std::string exchangeName;
    if (!GetExchangeImageName(exchangeName)) return result::kGeneralFailure;
    std::string processedName;
    if (!GetProcessedImageName(processedName)) return result::kGeneralFailure;

    // A cut path would send the application to the wrong file.
    const std::string jobPath = JoinPath(folder, kJobFileName);
    if (jobPath.size() >= sizeof jobFilePath) return result::kGeneralFailure;

    CXmlWriter writer;
    if (!writer.Open(jobPath.c_str())) return result::kGeneralFailure;
    writer.OpenElement("General", true);
    writer.AddElement("SourceApplication", "Photoshop");
    writer.AddElement("PluginType", GetPluginTypeText(pluginKind));
    writer.AddElement("ImageCount", 1);
    writer.AddElement("ImportPath", folder.c_str());
    writer.AddElement("SourcePath", "NA");
    writer.OpenElement("ImageList", true);
    writer.AddElement("Image0000", exchangeName.c_str());
    writer.CloseElement("ImageList");
    writer.AddElement("ExportPath", folder.c_str());
    writer.AddElement("ExportImage", processedName.c_str());
    writer.CloseElement("General");
    // An incomplete job must never reach the application.
    const bool written = writer.Write();
    writer.Close();
    if (!written) return result::kGeneralFailure;

    CopyString(jobFilePath, sizeof jobFilePath, jobPath.c_str());
    return result::kSuccess;
}
