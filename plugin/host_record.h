// What the plug-in reads from and writes into the host's filter record: the
// document's format and extent, and the rectangles of its requests.
#pragma once
#include <cstdint>

#include "convert/pixel_format.h"
#include "hostapi/filter_record.h"
#include "plugin/strip_geometry.h"

struct ImageExtent {
    int32_t height = 0, width = 0;  // never negative
};

// Throw EError for a null record.
lumivane::EPixelFormat GetPixelFormat(const hostapi::FilterRecord* record);
ImageExtent GetImageExtent(const hostapi::FilterRecord* record);
bool BigCoordinatesActive(const hostapi::FilterRecord* record);
void SetInRect(hostapi::FilterRecord* record, const PlaneRect& rect);
void SetOutRect(hostapi::FilterRecord* record, const PlaneRect& rect);
void SetMaskRect(hostapi::FilterRecord* record, const PlaneRect& rect);
void EnableBigCoordinates(hostapi::FilterRecord* record);
// Asks the host for one strip: rates 1.0, in and out rectangles and planes.
void SetStripRequest(hostapi::FilterRecord* record, const PlaneRect& strip);
// Withdraws every request: in, out and mask rectangles all zero.
void ClearRequests(hostapi::FilterRecord* record);
// Whether the host's plane count (or its layer's, given by `layerPlanes`)
// is the one a conversion buffer moves.
bool HostHasPlanes(const hostapi::FilterRecord& record, int16_t layerPlanes, uint32_t channels);
// result::kUserCanceled when the host's abort procedure says so.
int16_t CheckCancel(const hostapi::FilterRecord& record);
