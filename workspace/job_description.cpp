/*
 * Writes the job description the application reads. It is one "General" element holding the image
 * count, the working folder as both import and export path, the exchange image inside an image
 * list, and the processed image's name.
 */
#include "workspace/job_description.h"

#include "common/result_codes.h"
#include "workspace/xml_writer.h"

int16_t WriteJobDescription(const RunFiles& files) {
    CXmlWriter writer;
    if (!writer.Open(files.jobFilePath.c_str())) return result::kGeneralFailure;
    writer.OpenElement("General", true);
    writer.AddElement("SourceApplication", "Photoshop");
    writer.AddElement("PluginType", "FILTER");
    writer.AddElement("ImageCount", 1);
    writer.AddElement("ImportPath", files.folder.c_str());
    writer.AddElement("SourcePath", "NA");
    writer.OpenElement("ImageList", true);
    writer.AddElement("Image0000", files.exchangeImageName.c_str());
    writer.CloseElement("ImageList");
    writer.AddElement("ExportPath", files.folder.c_str());
    writer.AddElement("ExportImage", files.processedImageName.c_str());
    writer.CloseElement("General");
    // Only Write's outcome decides the result; Close runs either way.
    const bool written = writer.Write();
    writer.Close();
    return written ? result::kSuccess : result::kGeneralFailure;
}
