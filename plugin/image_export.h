// Export: the whole document, one row strip of at most 1000 pixels at a
// time, from the host into the exchange image. No image-sized memory.
#pragma once
#include <cstdint>

#include "common/file_stream.h"
#include "hostapi/filter_record.h"
#include "plugin/run_plan.h"
#include "plugin/run_progress.h"

// Writes header and raster to `file`, open for writing: result::kSuccess, or
// the first failure (kGeneralFailure for a host or buffer that does not fit
// the plan, kWriteFailed, kUserCanceled, or advanceState's own code).
int16_t WriteExchangeImage(const RunPlan& plan, hostapi::FilterRecord& record, CFileStream& file,
                           CRunProgress& progress);
