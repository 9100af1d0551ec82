// Import: the processed image, checked against the document, strip by strip
// back into the host's output.
#include <cstring>

#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "host/alerts.h"
#include "plugin/exchange_image.h"
#include "plugin/filter_context.h"
#include "workspace/paths.h"

int16_t CFilterContext::OpenProcessedFile(bool& missing) {
    RequireContext(this);
    missing = false;
    if (!processedFile.Close()) return result::kOpenFailed;
    if (processedFile.Open(processedImagePath, false, false)) return result::kSuccess;
    // Only an image that is not there means "nothing delivered"; one that is
    // there but refused (a folder, access denied, held open) is an error.
    missing = !PathExists(processedImagePath);
    return result::kOpenFailed;
}

int16_t CFilterContext::CloseProcessedFile() {
    RequireContext(this);
    return processedFile.Close() ? result::kSuccess : result::kGeneralFailure;
}

bool CFilterContext::CreateImportConverter() {
    ReleaseConverter();
    converter = CreateImportBuffer(GetPixelFormat(filterRecord));
    return converter != nullptr;
}

bool CFilterContext::CheckImportPlanes(uint32_t channels) {
    RequireContext(this);
    return channels == static_cast<uint32_t>(filterRecord->planes) ||
           channels == static_cast<uint32_t>(filterRecord->inLayerPlanes);
}

int16_t CFilterContext::ReadStrip(const PlaneRect* strip, IConvertBuffer* buffer) {
    RequireContext(this);
    Require(strip != nullptr && buffer != nullptr);
    const uint32_t bytes = buffer->GetSourcePixelSize() * StripPixels(*strip);
    if (bytes == 0 || bytes > buffer->GetSourceBufferSize()) return result::kReadFailed;
    return processedFile.Read(buffer->GetSourceBuffer(), static_cast<int>(bytes)) ? result::kSuccess
                                                                                    : result::kReadFailed;
}

int16_t CFilterContext::ConvertImportStrip(const PlaneRect* strip, IConvertBuffer* buffer) {
    RequireContext(this);
    Require(strip != nullptr && buffer != nullptr);
    return buffer->Convert(StripPixels(*strip)) ? result::kSuccess : result::kGeneralFailure;
}

int16_t CFilterContext::DeliverOutputStrip(const PlaneRect* strip, IConvertBuffer* buffer) {
    RequireContext(this);
    Require(strip != nullptr && buffer != nullptr);
    const uint32_t bytes = buffer->GetTargetPixelSize() * StripPixels(*strip);
    if (bytes == 0 || bytes > buffer->GetTargetBufferSize()) return result::kGeneralFailure;
    if (!CheckAdvanceState(filterRecord->advanceState)) return result::kGeneralFailure;
    SetStripRequest(filterRecord, *strip);
    const int16_t advanced = filterRecord->advanceState();
    if (advanced != result::kSuccess) return advanced;
    // A strip that does not fit the host's row would be lost data reported
    // as success: refuse it instead.
    if (filterRecord->outData == nullptr || filterRecord->outRowBytes < 0 ||
        bytes > static_cast<uint32_t>(filterRecord->outRowBytes))
        return result::kGeneralFailure;
    std::memcpy(filterRecord->outData, buffer->GetTargetBuffer(), bytes);
    return result::kSuccess;
}

namespace {

int16_t WalkImportStrips(CFilterContext* context, uint32_t stripWidth, uint32_t planes) {
    IConvertBuffer* buffer = context->converter;
    StripWalk walk = {0, 0, stripWidth, planes};
    GetImageSize(context->filterRecord, walk.height, walk.width);
    CImageHeader found;
    const int16_t header = ReadImageHeader(context, found);
    if (header != result::kSuccess) return header;
    if (!SameImageHeader(found, buffer->GetSourceHeader(walk.height, walk.width))) return result::kReadFailed;
    return ForEachStrip(walk, [context, buffer](const PlaneRect& strip) {
        int16_t code = context->ReadStrip(&strip, buffer);
        if (code == result::kSuccess) code = context->ConvertImportStrip(&strip, buffer);
        if (code == result::kSuccess) code = context->DeliverOutputStrip(&strip, buffer);
        if (code == result::kSuccess) code = context->CheckCancel();
        return code;
    });
}

}  // namespace

int16_t CFilterContext::ReadProcessedImage() {
    RequireContext(this);
    if (!CreateImportConverter()) return result::kGeneralFailure;
    int16_t code = result::kGeneralFailure;
    if (converter->Initialize()) {
        const uint32_t stripWidth = converter->GetMaxPixels();
        const uint32_t planes = converter->GetTargetChannels();
        if (stripWidth != 0 && CheckImportPlanes(planes)) code = WalkImportStrips(this, stripWidth, planes);
    }
    ReleaseConverter();
    return code;
}
