// Every host result code the plug-in produces, in one place.
#pragma once
#include <cstdint>

namespace result {
const int16_t kSuccess = 0;
const int16_t kReadFailed = -19;        // processed image unreadable, short, or wrong header
const int16_t kWriteFailed = -20;       // exchange image write failed or short
const int16_t kOpenFailed = -23;        // exchange/processed image could not be opened
const int16_t kGeneralFailure = -50;    // parameter error in host terms
const int16_t kOutOfMemory = -108;      // no storage for the filter context
const int16_t kUserCanceled = -128;     // abortProc answered true
const int16_t kPrecondition = -1715;    // an EError reached the entry
const int16_t kUnsupportedMode = -30201;
const int16_t kLaunchFailed = -30901;
}  // namespace result
