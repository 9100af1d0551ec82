// Export: the whole document, one row strip of at most 1000 pixels at a time,
// from the host into the exchange image. No image-sized memory is held.
#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "host/alerts.h"
#include "hostapi/host_constants.h"
#include "plugin/exchange_image.h"
#include "plugin/filter_context.h"

int16_t CFilterContext::OpenExchangeFile() {
    RequireContext(this);
    if (!exchangeFile.Close()) return result::kOpenFailed;
    return exchangeFile.Open(exchangeImagePath, true, true) ? result::kSuccess : result::kOpenFailed;
}

int16_t CFilterContext::CloseExchangeFile() {
    RequireContext(this);
    return exchangeFile.Close() ? result::kSuccess : result::kGeneralFailure;
}

void CFilterContext::ReleaseConverter() {
    RequireContext(this);
    delete converter;
    converter = nullptr;
}

bool CFilterContext::CreateExportConverter() {
    ReleaseConverter();
    converter = CreateExportBuffer(GetPixelFormat(filterRecord));
    return converter != nullptr;
}

bool CFilterContext::CheckExportPlanes(uint32_t channels) {
    RequireContext(this);
    return channels == static_cast<uint32_t>(filterRecord->planes) ||
           channels == static_cast<uint32_t>(filterRecord->outLayerPlanes);
}

int16_t CFilterContext::RequestInputStrip(const PlaneRect* strip, void** data, int32_t* rowBytes) {
    RequireContext(this);
    Require(strip != nullptr && data != nullptr && rowBytes != nullptr);
    *data = nullptr;
    *rowBytes = 0;
    if (!CheckAdvanceState(filterRecord->advanceState)) return result::kGeneralFailure;
    SetStripRequest(filterRecord, *strip);
    const int16_t advanced = filterRecord->advanceState();
    if (advanced == result::kSuccess) {
        *data = filterRecord->inData;
        *rowBytes = filterRecord->inRowBytes;
    }
    return advanced;
}

int16_t CFilterContext::ConvertStrip(void** data, uint32_t* count, uint32_t pixels) {
    RequireContext(this);
    Require(data != nullptr && *data != nullptr && count != nullptr && pixels != 0 && converter != nullptr);
    if (converter->SetSourcePixels(*data, *count, pixels) && converter->Convert(pixels) &&
        converter->GetTargetPixels(data, count, pixels))
        return result::kSuccess;
    return result::kGeneralFailure;
}

int16_t CFilterContext::WriteBytes(const void* data, uint32_t count) {
    RequireContext(this);
    Require(data != nullptr);
    return exchangeFile.Write(data, static_cast<int>(count)) ? result::kSuccess : result::kWriteFailed;
}

int16_t CFilterContext::CheckCancel() {
    RequireContext(this);
    const hostapi::TestAbortProc abortProc = filterRecord->abortProc;
    return abortProc != nullptr && abortProc() ? result::kUserCanceled : result::kSuccess;
}

namespace {

int16_t WalkExportStrips(CFilterContext* context, uint32_t stripWidth, uint32_t planes) {
    StripWalk walk = {0, 0, stripWidth, planes};
    GetImageSize(context->filterRecord, walk.height, walk.width);
    const int16_t header = WriteImageHeader(context, context->converter->GetTargetHeader(walk.height, walk.width));
    if (header != result::kSuccess) return header;
    return ForEachStrip(walk, [context](const PlaneRect& strip) {
        void* data = nullptr;
        int32_t rowBytes = 0;
        int16_t code = context->RequestInputStrip(&strip, &data, &rowBytes);
        uint32_t count = static_cast<uint32_t>(rowBytes);
        if (code == result::kSuccess) code = context->ConvertStrip(&data, &count, StripPixels(strip));
        if (code == result::kSuccess) code = context->WriteBytes(data, count);
        if (code == result::kSuccess) code = context->CheckCancel();
        return code;
    });
}

}  // namespace

int16_t CFilterContext::WriteExchangeImage() {
    RequireContext(this);
    if (!CreateExportConverter()) return result::kGeneralFailure;
    int16_t code = result::kGeneralFailure;
    if (converter->Initialize()) {
        const uint32_t stripWidth = converter->GetMaxPixels();
        const uint32_t planes = converter->GetSourceChannels();
        if (stripWidth != 0 && CheckExportPlanes(planes)) code = WalkExportStrips(this, stripWidth, planes);
    }
    ReleaseConverter();
    return code;
}
