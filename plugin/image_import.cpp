// Import: the processed image, checked against the document, strip by strip
// back into the host's output.
#include <cstring>

#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "host/alerts.h"
#include "plugin/exchange_image.h"
#include "plugin/filter_context.h"

int16_t CFilterContext::OpenProcessedFile() {
    RequireContext(this);
    if (!processedFile.Close()) return result::kOpenFailed;
    return processedFile.Open(processedImagePath, false, false) ? result::kSuccess : result::kOpenFailed;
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
    int32_t height = 0;
    int32_t width = 0;
    GetImageSize(context->filterRecord, height, width);
    const uint32_t h = static_cast<uint32_t>(height);
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t stripsPerRow = w / stripWidth + (w % stripWidth != 0 ? 1 : 0);

    CImageHeader found;
    int16_t code = ReadImageHeader(context, found);
    if (code != result::kSuccess) return code;
    if (!SameImageHeader(found, buffer->GetSourceHeader(height, width))) return result::kReadFailed;

    for (uint32_t row = 0; code == result::kSuccess && row < h; ++row) {
        for (uint32_t index = 0; code == result::kSuccess && index < stripsPerRow; ++index) {
            const PlaneRect strip = MakeStripRect(row, index, stripWidth, w, planes);
            code = context->ReadStrip(&strip, buffer);
            if (code == result::kSuccess) code = context->ConvertImportStrip(&strip, buffer);
            if (code == result::kSuccess) code = context->DeliverOutputStrip(&strip, buffer);
            if (code == result::kSuccess) code = context->CheckCancel();
        }
    }
    return code;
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
