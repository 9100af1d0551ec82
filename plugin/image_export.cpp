#include "plugin/image_export.h"

#include <memory>

#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "host/alerts.h"

namespace {

// The host's pixels of one strip: where they are and how many bytes a row.
struct HostStrip {
    void* data = nullptr;
    int32_t rowBytes = 0;
};

int16_t RequestInputStrip(hostapi::FilterRecord& record, const PlaneRect& strip, HostStrip& pixels) {
    if (!CheckAdvanceState(record.advanceState)) return result::kGeneralFailure;
    SetStripRequest(&record, strip);
    const int16_t advanced = record.advanceState();
    if (advanced == result::kSuccess) {
        pixels.data = record.inData;
        pixels.rowBytes = record.inRowBytes;
    }
    return advanced;
}

// Converts the host's pixels; `bytes` becomes the exchange bytes to write.
int16_t ConvertStrip(IConvertBuffer& converter, HostStrip& pixels, uint32_t count, uint32_t& bytes) {
    Require(pixels.data != nullptr && count != 0);
    bytes = static_cast<uint32_t>(pixels.rowBytes);
    if (converter.SetSourcePixels(pixels.data, bytes, count) && converter.Convert(count) &&
        converter.GetTargetPixels(&pixels.data, &bytes, count))
        return result::kSuccess;
    return result::kGeneralFailure;
}

int16_t ExportStrip(const PlaneRect& strip, hostapi::FilterRecord& record, IConvertBuffer& converter,
                    CFileStream& file) {
    HostStrip pixels;
    uint32_t bytes = 0;
    int16_t code = RequestInputStrip(record, strip, pixels);
    if (code == result::kSuccess) code = ConvertStrip(converter, pixels, StripPixels(strip), bytes);
    if (code == result::kSuccess && !file.Write(pixels.data, static_cast<int>(bytes))) code = result::kWriteFailed;
    if (code == result::kSuccess) code = CheckCancel(record);
    return code;
}

}  // namespace

int16_t WriteExchangeImage(const RunPlan& plan, hostapi::FilterRecord& record, CFileStream& file,
                           CRunProgress& progress) {
    std::unique_ptr<IConvertBuffer> converter(CreateExportBuffer(plan.format));
    if (converter == nullptr || !converter->Initialize() || converter->GetMaxPixels() < plan.stripWidth ||
        converter->GetSourceChannels() != plan.planes || !HostHasPlanes(record, record.outLayerPlanes, plan.planes))
        return result::kGeneralFailure;
    const int16_t header =
        WriteImageHeader(file, converter->GetTargetHeader(plan.extent.height, plan.extent.width));
    if (header != result::kSuccess) return header;
    return WalkPlanStrips(plan, progress,
                          [&](const PlaneRect& strip) { return ExportStrip(strip, record, *converter, file); });
}
