// "Data.lif": the job description the application reads, naming the
// exchange image it gets and the processed image it is to leave.
#pragma once
#include <cstdint>

#include "workspace/working_folder.h"

// result::kSuccess, or kGeneralFailure when the whole document could not be
// written (an incomplete job must never reach the application).
int16_t WriteJobDescription(const RunFiles& files);
