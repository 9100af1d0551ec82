#include "plugin/host_record.h"

#include "common/error.h"
#include "common/result_codes.h"
#include "hostapi/host_constants.h"

using lumivane::EPixelFormat;

using hostapi::FilterRecord;

EPixelFormat GetPixelFormat(const FilterRecord* record) {
    Require(record != nullptr);
    const int16_t mode = record->imageMode;
    const int32_t depth = record->depth;
    // The mode only decides RGB or gray; the sample width comes from depth.
    const bool rgb = mode == hostapi::plugInModeRGBColor || mode == hostapi::plugInModeRGB48 ||
                     mode == hostapi::plugInModeRGB96;
    const bool gray = mode == hostapi::plugInModeGrayScale || mode == hostapi::plugInModeGray16 ||
                      mode == hostapi::plugInModeGray32;
    if (rgb && record->planes >= 3) {
        if (depth == 8) return EPixelFormat::RGB8;
        if (depth == 16) return EPixelFormat::RGB16;
        if (depth == 32) return EPixelFormat::RGB32;
        return EPixelFormat::None;
    }
    if (gray && record->planes >= 1) {
        if (depth == 8) return EPixelFormat::Gray8;
        if (depth == 16) return EPixelFormat::Gray16;
        if (depth == 32) return EPixelFormat::Gray32;
    }
    return EPixelFormat::None;
}

bool BigCoordinatesActive(const FilterRecord* record) {
    Require(record != nullptr);
    return record->bigDocumentData != nullptr && record->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

ImageExtent GetImageExtent(const FilterRecord* record) {
    Require(record != nullptr);
    ImageExtent extent;
    if (BigCoordinatesActive(record)) {
        extent.height = record->bigDocumentData->imageSize32.v;
        extent.width = record->bigDocumentData->imageSize32.h;
    } else {
        extent.height = record->imageSize.v;
        extent.width = record->imageSize.h;
    }
    if (extent.height < 0) extent.height = 0;
    if (extent.width < 0) extent.width = 0;
    return extent;
}

namespace {

void SetRect(FilterRecord* record, const PlaneRect& rect, hostapi::Rect FilterRecord::*small,
             hostapi::VRect hostapi::BigDocumentStruct::*big) {
    Require(record != nullptr);
    if (BigCoordinatesActive(record)) {
        hostapi::VRect& target = record->bigDocumentData->*big;
        target.top = rect.top;
        target.left = rect.left;
        target.bottom = rect.bottom;
        target.right = rect.right;
    } else {
        hostapi::Rect& target = record->*small;
        target.top = static_cast<int16_t>(rect.top);
        target.left = static_cast<int16_t>(rect.left);
        target.bottom = static_cast<int16_t>(rect.bottom);
        target.right = static_cast<int16_t>(rect.right);
    }
}

}  // namespace

void SetInRect(FilterRecord* record, const PlaneRect& rect) {
    SetRect(record, rect, &FilterRecord::inRect, &hostapi::BigDocumentStruct::inRect32);
}

void SetOutRect(FilterRecord* record, const PlaneRect& rect) {
    SetRect(record, rect, &FilterRecord::outRect, &hostapi::BigDocumentStruct::outRect32);
}

void SetMaskRect(FilterRecord* record, const PlaneRect& rect) {
    SetRect(record, rect, &FilterRecord::maskRect, &hostapi::BigDocumentStruct::maskRect32);
}

void EnableBigCoordinates(FilterRecord* record) {
    Require(record != nullptr);
    if (record->bigDocumentData != nullptr) record->bigDocumentData->PluginUsing32BitCoordinates = 1;
}

void SetStripRequest(FilterRecord* record, const PlaneRect& strip) {
    Require(record != nullptr);
    record->inputRate = hostapi::kFixedOne;
    record->maskRate = hostapi::kFixedOne;
    SetInRect(record, strip);
    record->inLoPlane = strip.loPlane;
    record->inHiPlane = strip.hiPlane;
    SetOutRect(record, strip);
    record->outLoPlane = strip.loPlane;
    record->outHiPlane = strip.hiPlane;
}

void ClearRequests(FilterRecord* record) {
    const PlaneRect empty = {0, 0, 0, 0, 0, 0};
    SetInRect(record, empty);
    SetOutRect(record, empty);
    SetMaskRect(record, empty);
}

bool HostHasPlanes(const FilterRecord& record, int16_t layerPlanes, uint32_t channels) {
    return channels == static_cast<uint32_t>(record.planes) || channels == static_cast<uint32_t>(layerPlanes);
}

int16_t CheckCancel(const FilterRecord& record) {
    // A host without an abort procedure never cancels.
    return record.abortProc != nullptr && record.abortProc() ? result::kUserCanceled : result::kSuccess;
}
