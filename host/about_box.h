// The About box the host asks for with its About selector.
#pragma once
#include <cstdint>

#include "hostapi/about_record.h"
#include "resources/resource_ids.h"

const int kAboutDialogId = LUMIVANE_ABOUT_DIALOG_ID;
const int kAboutTextControl = LUMIVANE_ABOUT_TEXT_ID;

// result::kSuccess, or kGeneralFailure without platformData.
int16_t ShowAboutBox(const hostapi::AboutRecord* record);

