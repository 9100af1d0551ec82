// Import: the processed image, checked against the document, strip by strip
// back into the host's output.
#pragma once
#include <cstdint>

#include "common/failure.h"
#include "common/file_stream.h"
#include "hostapi/filter_record.h"
#include "plugin/run_plan.h"
#include "plugin/run_progress.h"

// Checks the header of `file` against the plan's document and delivers every
// strip: result::kSuccess, or the first failure (kReadFailed for another
// header or a short raster, kGeneralFailure for a host or buffer that does
// not fit, kUserCanceled, or advanceState's own code). A file that does not
// fit the document is described in `why`, when given.
int16_t ReadProcessedImage(const RunPlan& plan, hostapi::FilterRecord& record, CFileStream& file,
                           CRunProgress& progress, CFailure* why = nullptr);
