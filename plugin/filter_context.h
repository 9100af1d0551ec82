// CFilterContext: the plug-in's one object per filter instance. It lives in
// the host's data handle (raw, movable memory), so it is a plain record that
// InitializeContext sets up; it owns its two streams and the converter.
#pragma once
#include <cstdint>
#include <string>

#include "common/file_stream.h"
#include "convert/pixel_format.h"
#include "hostapi/filter_record.h"
#include "plugin/strip_geometry.h"

class IConvertBuffer;

const int kPathSize = 260;  // MAX_PATH

enum EPluginKind : int32_t { kPluginExport = 0, kPluginFilter = 1 };

struct CFilterContext {
    int16_t* result;                      // host result word of this call
    hostapi::FilterRecord* filterRecord;  // host record of this call
    int32_t pluginKind;
    CFileStream exchangeFile;
    CFileStream processedFile;
    IConvertBuffer* converter;  // owned; exists only during export or import
    char exchangeImagePath[kPathSize];
    char processedImagePath[kPathSize];
    char jobFilePath[kPathSize];

    // First failure of a call wins; true when code is 0.
    bool RecordResult(int16_t code);

    // Export (image_export.cpp)
    int16_t OpenExchangeFile();
    int16_t CloseExchangeFile();
    bool CreateExportConverter();
    void ReleaseConverter();
    bool CheckExportPlanes(uint32_t channels);
    int16_t RequestInputStrip(const PlaneRect* strip, void** data, int32_t* rowBytes);
    int16_t ConvertStrip(void** data, uint32_t* count, uint32_t pixels);
    int16_t WriteBytes(const void* data, uint32_t count);
    int16_t CheckCancel();
    int16_t WriteExchangeImage();

    // Import (image_import.cpp)
    // missing: no processed image at all (the application delivered nothing).
    int16_t OpenProcessedFile(bool& missing);
    int16_t CloseProcessedFile();
    bool CreateImportConverter();
    bool CheckImportPlanes(uint32_t channels);
    int16_t ReadStrip(const PlaneRect* strip, IConvertBuffer* buffer);
    int16_t ConvertImportStrip(const PlaneRect* strip, IConvertBuffer* buffer);
    int16_t DeliverOutputStrip(const PlaneRect* strip, IConvertBuffer* buffer);
    int16_t ReadProcessedImage();

    // Working folder names (workspace/working_folder.cpp)
    bool GetExchangeImageName(std::string& name);
    bool GetProcessedImageName(std::string& name);
    // Job description (workspace/job_description.cpp): 0 or -50.
    int16_t WriteJobDescription();
};

// Run once when the storage is created; result and filterRecord are set.
void InitializeContext(CFilterContext* context);
// Throws EError when the context or its filter record is missing.
void RequireContext(const CFilterContext* context);

EPixelFormat GetPixelFormat(const hostapi::FilterRecord* record);
// 1 for 8-bit, 2 for 16-bit, 3 for float formats, 0 for None.
int GetSampleClass(EPixelFormat format);
void GetImageSize(const hostapi::FilterRecord* record, int32_t& height, int32_t& width);
bool BigCoordinatesActive(const hostapi::FilterRecord* record);
void SetInRect(hostapi::FilterRecord* record, const PlaneRect& rect);
void SetOutRect(hostapi::FilterRecord* record, const PlaneRect& rect);
void SetMaskRect(hostapi::FilterRecord* record, const PlaneRect& rect);
void EnableBigCoordinates(hostapi::FilterRecord* record);
// Asks the host for one strip: rates 1.0, in and out rectangles and planes.
void SetStripRequest(hostapi::FilterRecord* record, const PlaneRect& strip);

// Selector handlers and the request reset (run_sequence.cpp).
int16_t ClearRequests(CFilterContext* context);  // -50 without context, no throw
void Prepare(CFilterContext* context);
void Start(CFilterContext* context);
void ContinueOrFinish(CFilterContext* context);
