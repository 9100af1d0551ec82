// The host's filter record and big-document extension, packed to 4 bytes
// as the host lays them out on Windows in both builds.
#pragma once
#include <cstddef>
#include "hostapi/handle_procs.h"
#include "hostapi/host_types.h"

namespace hostapi {

#pragma pack(push, 4)

// The 32-bit coordinate counterparts of the record's 16-bit Point and Rect fields. Under 4-byte
// packing the sizes are 4 for the int32, 8 for each VPoint and 16 for each VRect. The offsets
// therefore run 0, 4, 12, 28, 44, 60, 76 and 84, for 92 bytes in all, as the asserts below check.
struct BigDocumentStruct {
    int32_t PluginUsing32BitCoordinates;
    VPoint imageSize32;
    VRect filterRect32;
    VRect inRect32;
    VRect outRect32;
    VRect maskRect32;
    VPoint floatCoord32;
    VPoint wholeSize32;
};

// Under pack(4), an 8-byte pointer on x64 gets only 4-byte alignment. abortProc therefore starts
// at 4, right after serialNumber, and progressProc starts at 12. The order and type of every field
// fix the offsets the asserts below pin, so a field added, moved or retyped changes them in one
// build or both.
struct FilterRecord {
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    Point imageSize;
    int16_t planes;
    Rect filterRect;
    // Each PSRGBColor takes 6 bytes with 2-byte alignment. On x64, filterRect ends at 42 and the
    // two colours end at 54, so two padding bytes put maxSpace at 56.
    PSRGBColor background;
    PSRGBColor foreground;
    int32_t maxSpace;
    int32_t bufferSpace;
    Rect inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    Rect outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    // The three one-byte flags on x64 fill 112 to 114. maskRect needs 2-byte alignment, so one
    // padding byte puts it at 116.
    Boolean isFloating;
    Boolean haveMask;
    Boolean autoMask;
    Rect maskRect;
    void* maskData;
    int32_t maskRowBytes;
    FilterColor backColor;
    FilterColor foreColor;
    OSType hostSig;
    OpaqueProc hostProc;
    int16_t imageMode;
    Fixed imageHRes;
    Fixed imageVRes;
    Point floatCoord;
    Point wholeSize;
    PlugInMonitor monitor;
    void* platformData;
    void* bufferProcs;
    void* resourceProcs;
    OpaqueProc processEvent;
    OpaqueProc displayPixels;
    HandleProcs* handleProcs;
    Boolean supportsDummyChannels;
    Boolean supportsAlternateLayouts;
    int16_t wantLayout;
    int16_t filterCase;
    int16_t dummyPlaneValue;
    void* premiereHook;
    AdvanceStateProc advanceState;
    Boolean supportsAbsolute;
    Boolean wantsAbsolute;
    OpaqueProc getPropertyObsolete;
    Boolean cannotUndo;
    Boolean supportsPadding;
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    char samplingSupport;
    char reservedByte;
    Fixed inputRate;
    Fixed maskRate;
    OpaqueProc colorServices;
    int16_t inLayerPlanes;
    int16_t inTransparencyMask;
    int16_t inLayerMasks;
    int16_t inInvertedLayerMasks;
    int16_t inNonLayerPlanes;
    int16_t outLayerPlanes;
    int16_t outTransparencyMask;
    int16_t outLayerMasks;
    int16_t outInvertedLayerMasks;
    int16_t outNonLayerPlanes;
    int16_t absLayerPlanes;
    int16_t absTransparencyMask;
    int16_t absLayerMasks;
    int16_t absInvertedLayerMasks;
    int16_t absNonLayerPlanes;
    int16_t inPreDummyPlanes;
    int16_t inPostDummyPlanes;
    int16_t outPreDummyPlanes;
    int16_t outPostDummyPlanes;
    int32_t inColumnBytes;
    int32_t inPlaneBytes;
    int32_t outColumnBytes;
    int32_t outPlaneBytes;
    void* imageServicesProcs;
    void* propertyProcs;
    int16_t inTileHeight;
    int16_t inTileWidth;
    Point inTileOrigin;
    int16_t absTileHeight;
    int16_t absTileWidth;
    Point absTileOrigin;
    int16_t outTileHeight;
    int16_t outTileWidth;
    Point outTileOrigin;
    int16_t maskTileHeight;
    int16_t maskTileWidth;
    Point maskTileOrigin;
    void* descriptorParameters;
    void* errorString;
    void* channelPortProcs;
    void* documentInfo;
    void* sSPBasic;
    void* plugInRef;
    int32_t depth;
    Handle iCCprofileData;
    int32_t iCCprofileSize;
    int32_t canUseICCProfiles;
    int32_t hasImageScrap;
    // Points to the 32-bit coordinates laid out by BigDocumentStruct above.
    BigDocumentStruct* bigDocumentData;
    void* input3DScene;
    void* output3DScene;
    Boolean createNewLayer;
    Handle iCCWorkingProfileData;
    int32_t iCCWorkingProfileSize;
    // With pack(4), these int64 fields need only 4-byte alignment. On x64, iCCWorkingProfileSize
    // ends at 544, and bufferSpace64 starts there.
    int64_t bufferSpace64;
    int64_t maxSpace64;
    Boolean allowOverrangeColors;
    // The 45 bytes end at 606 on x64 and at 486 on x86. The struct is padded to a multiple of 4,
    // which gives sizes of 608 and 488.
    char reserved[45];
};

#pragma pack(pop)

// BigDocumentStruct holds no pointers, so the same size and offsets hold in both builds.
static_assert(sizeof(BigDocumentStruct) == 92, "sizeof BigDocumentStruct");
static_assert(offsetof(BigDocumentStruct, imageSize32) == 4, "imageSize32");
static_assert(offsetof(BigDocumentStruct, inRect32) == 28, "inRect32");
static_assert(offsetof(BigDocumentStruct, outRect32) == 44, "outRect32");
static_assert(offsetof(BigDocumentStruct, maskRect32) == 60, "maskRect32");

// Picks the expected offset by pointer size, so one table checks both builds. A layout that drifts
// stops the compile instead of handing the host a misread record.
#define HOSTAPI_AT(field, x64, x86) \
    static_assert(offsetof(FilterRecord, field) == (sizeof(void*) == 8 ? (x64) : (x86)), #field)
HOSTAPI_AT(abortProc, 4, 4);
HOSTAPI_AT(progressProc, 12, 8);
HOSTAPI_AT(parameters, 20, 12);
HOSTAPI_AT(imageSize, 28, 16);
HOSTAPI_AT(planes, 32, 20);
HOSTAPI_AT(filterRect, 34, 22);
HOSTAPI_AT(maxSpace, 56, 44);
HOSTAPI_AT(bufferSpace, 60, 48);
HOSTAPI_AT(inRect, 64, 52);
HOSTAPI_AT(inLoPlane, 72, 60);
HOSTAPI_AT(inHiPlane, 74, 62);
HOSTAPI_AT(outRect, 76, 64);
HOSTAPI_AT(outLoPlane, 84, 72);
HOSTAPI_AT(outHiPlane, 86, 74);
HOSTAPI_AT(inData, 88, 76);
HOSTAPI_AT(inRowBytes, 96, 80);
HOSTAPI_AT(outData, 100, 84);
HOSTAPI_AT(outRowBytes, 108, 88);
HOSTAPI_AT(maskRect, 116, 96);
HOSTAPI_AT(maskData, 124, 104);
HOSTAPI_AT(hostProc, 148, 124);
HOSTAPI_AT(imageMode, 156, 128);
HOSTAPI_AT(monitor, 176, 148);
HOSTAPI_AT(platformData, 216, 188);
HOSTAPI_AT(handleProcs, 256, 208);
HOSTAPI_AT(filterCase, 268, 216);
HOSTAPI_AT(advanceState, 280, 224);
HOSTAPI_AT(getPropertyObsolete, 292, 232);
HOSTAPI_AT(inputRate, 312, 248);
HOSTAPI_AT(maskRate, 316, 252);
HOSTAPI_AT(colorServices, 320, 256);
HOSTAPI_AT(inLayerPlanes, 328, 260);
HOSTAPI_AT(outLayerPlanes, 338, 270);
HOSTAPI_AT(inColumnBytes, 368, 300);
HOSTAPI_AT(imageServicesProcs, 384, 316);
HOSTAPI_AT(inTileHeight, 400, 324);
HOSTAPI_AT(maskTileOrigin, 428, 352);
HOSTAPI_AT(descriptorParameters, 432, 356);
HOSTAPI_AT(plugInRef, 472, 376);
HOSTAPI_AT(depth, 480, 380);
HOSTAPI_AT(iCCprofileData, 484, 384);
HOSTAPI_AT(bigDocumentData, 504, 400);
HOSTAPI_AT(createNewLayer, 528, 412);
HOSTAPI_AT(iCCWorkingProfileData, 532, 416);
HOSTAPI_AT(bufferSpace64, 544, 424);
HOSTAPI_AT(maxSpace64, 552, 432);
HOSTAPI_AT(allowOverrangeColors, 560, 440);
HOSTAPI_AT(reserved, 561, 441);
#undef HOSTAPI_AT
// The total size includes the trailing padding after the reserved bytes.
static_assert(sizeof(FilterRecord) == (sizeof(void*) == 8 ? 608 : 488), "sizeof FilterRecord");

}  // namespace hostapi
