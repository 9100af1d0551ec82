// The version alert shown when the host lacks a callback the plug-in needs.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "hostapi/host_types.h"

const int16_t kAlertVersion = 16990;
const int16_t kStringVersionAlert = 16992;
const size_t kAlertTextLimit = 254;

int16_t ShowAlert(HWND owner, int16_t alertId, int16_t stringId, const std::string& text1,
                  const std::string& text2);
std::string ReplacePlaceholders(const std::string& text, const std::string& text0, const std::string& text1,
                                const std::string& text2);
std::string FormatDecimal(double value, int16_t decimals);
// True when the callback exists; otherwise alerts the user and returns false.
bool CheckAdvanceState(hostapi::AdvanceStateProc advanceState);
