#include "plugin/filter_context.h"

#include "common/error.h"
#include "common/text.h"
#include "hostapi/host_constants.h"

using hostapi::FilterRecord;

void InitializeContext(CFilterContext* context) {
    Require(context != nullptr);
    context->pluginKind = kPluginFilter;
    context->exchangeFile.fd = -1;
    context->processedFile.fd = -1;
    context->converter = nullptr;
    FillBytes(context->exchangeImagePath, kPathSize, 0);
    FillBytes(context->processedImagePath, kPathSize, 0);
    FillBytes(context->jobFilePath, kPathSize, 0);
}

void RequireContext(const CFilterContext* context) {
    Require(context != nullptr && context->filterRecord != nullptr);
}

bool CFilterContext::RecordResult(int16_t code) {
    RequireContext(this);
    if (code == 0) return true;
    if (result != nullptr && *result == 0) *result = code;
    return false;
}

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
        if (depth == 8) return RGB8;
        if (depth == 16) return RGB16;
        if (depth == 32) return RGB32;
        return None;
    }
    if (gray && record->planes >= 1) {
        if (depth == 8) return Gray8;
        if (depth == 16) return Gray16;
        if (depth == 32) return Gray32;
    }
    return None;
}

int GetSampleClass(EPixelFormat format) {
    switch (format) {
        case RGB8:
        case Gray8:
            return 1;
        case RGB16:
        case Gray16:
            return 2;
        case RGB32:
        case Gray32:
            return 3;
        default:
            return 0;
    }
}

bool BigCoordinatesActive(const FilterRecord* record) {
    Require(record != nullptr);
    return record->bigDocumentData != nullptr && record->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

void GetImageSize(const FilterRecord* record, int32_t& height, int32_t& width) {
    Require(record != nullptr);
    if (BigCoordinatesActive(record)) {
        height = record->bigDocumentData->imageSize32.v;
        width = record->bigDocumentData->imageSize32.h;
    } else {
        height = record->imageSize.v;
        width = record->imageSize.h;
    }
    if (height < 0) height = 0;
    if (width < 0) width = 0;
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
